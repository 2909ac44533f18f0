// Records of the personal AI OS: memories, timeline, graph, suggestions, reports, identity.

export interface LongTermMemory {
  id: string;
  kind: 'semantic' | 'workspace' | 'task' | 'episodic';
  workspaceId?: string;
  title: string;
  content: string;
  tags: string[];
  confidence: number;
  createdAt: number;
  updatedAt: number;
}

export interface TimelineEvent {
  id: string;
  type: string;
  title: string;
  detail: string;
  workspaceId?: string;
  createdAt: number;
}

export interface GraphNode {
  id: string;
  label: string;
  kind: string;
  summary: string;
  createdAt: number;
}

export interface GraphEdge {
  id: string;
  source: string;
  target: string;
  relation: string;
  weight: number;
}

export interface PersonalGraph {
  nodes: GraphNode[];
  edges: GraphEdge[];
}

export interface Suggestion {
  id: string;
  title: string;
  detail: string;
  priority: string;
  source: string;
  dismissed: boolean;
  createdAt: number;
}

export interface DailyReport {
  id: string;
  date: string;
  mode: 'morning' | 'evening';
  summary: string;
  actions: string[];
  createdAt: number;
}

export interface PersonalIdentity {
  id: string;
  preferredModels: string[];
  workStyle: string;
  promptStyle: string;
  longTermGoals: string[];
  commonWorkflows: string[];
  updatedAt: number;
}
