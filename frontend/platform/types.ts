// Records of the platform center: plugins, workflows, tasks, logs, schedules, MCP servers, sync.

export interface Plugin {
  id: string;
  name: string;
  version: string;
  description: string;
  kind: string;
  enabled: boolean;
  capabilities: string[];
  author?: string;
  installedAt: number;
}

export type WorkflowNodeKind = 'search' | 'llm' | 'prompt' | 'file' | 'condition' | 'output';

export interface WorkflowNodeData {
  label: string;
  kind: WorkflowNodeKind;
  prompt?: string;
  value?: string;
}

export interface WorkflowNode {
  id: string;
  /** The editor's node type; absent for the nodes this program creates. */
  type?: string;
  position: { x: number; y: number };
  data: WorkflowNodeData;
}

export interface WorkflowEdge {
  id: string;
  source: string;
  target: string;
}

export interface Workflow {
  id: string;
  name: string;
  description: string;
  nodes: WorkflowNode[];
  edges: WorkflowEdge[];
  createdAt: number;
  updatedAt: number;
}

export interface PlatformTask {
  id: string;
  title: string;
  kind: 'workflow' | 'agent' | 'schedule' | 'sync';
  status: 'queued' | 'running' | 'success' | 'error';
  detail: string;
  createdAt: number;
  updatedAt: number;
}

export interface WorkflowLog {
  id: string;
  workflowId: string;
  taskId: string;
  status: string;
  message: string;
  createdAt: number;
}

export interface McpServer {
  id: string;
  name: string;
  command: string;
  enabled: boolean;
  status: 'not_configured' | 'ready' | 'error';
  description: string;
}

export interface Schedule {
  id: string;
  name: string;
  workflowId: string;
  intervalMinutes: number;
  enabled: boolean;
  /** Absent while the schedule is disabled. */
  nextRunAt?: number;
}

export interface SyncConfig {
  provider: 'none' | 'supabase' | 'appwrite';
  endpoint: string;
  /** A secret: held in the credential store, stored as "". */
  apiKey: string;
  syncWorkspaces: boolean;
  syncPrompts: boolean;
  syncSettings: boolean;
  syncKnowledge: boolean;
  lastSyncAt?: number;
}
