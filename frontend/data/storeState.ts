import type {
  AgentLog,
  BrowserAgentState,
  CodeReport,
  DesktopContext,
  TerminalEntry,
} from '../agent/types';
import type { Message, Session, UsageStats } from '../conversation/types';
import { MAIN_CHAT_LANE } from '../conversation/types';
import type {
  AnalyzedFile,
  KnowledgeDocument,
  LocalModel,
  Workspace,
  WorkspaceMemory,
} from '../knowledge/types';
import type {
  DailyReport,
  GraphEdge,
  GraphNode,
  LongTermMemory,
  PersonalIdentity,
  Suggestion,
  TimelineEvent,
} from '../personal-os/types';
import type {
  McpServer,
  PlatformTask,
  Plugin,
  Schedule,
  SyncConfig,
  Workflow,
  WorkflowLog,
} from '../platform/types';
import { defaultSyncConfig } from './builtInRecords';
import { labCollections, type LabLists } from './platformKeys';
import { cloneDefaultSettings } from './settings';
import type { PromptTemplate, Settings } from './types';

/** Every state key of the application store, in the order the store creates them. */
export type DataState = {
  sessions: Session[];
  messages: Message[];
  currentSessionId: string | null;
  settings: Settings;
  prompts: PromptTemplate[];
  files: AnalyzedFile[];
  agentLogs: AgentLog[];
  workspaces: Workspace[];
  currentWorkspaceId: string | null;
  knowledgeDocuments: KnowledgeDocument[];
  memories: WorkspaceMemory[];
  localModels: LocalModel[];
  usageStats: UsageStats | null;
  usageHistory: UsageStats[];
  currentChatLane: string;
  plugins: Plugin[];
  workflows: Workflow[];
  platformTasks: PlatformTask[];
  workflowLogs: WorkflowLog[];
  mcpServers: McpServer[];
  schedules: Schedule[];
  syncConfig: SyncConfig;
  desktopContext: DesktopContext | null;
  browserAgent: BrowserAgentState;
  terminalEntries: TerminalEntry[];
  codeReports: CodeReport[];
  longTermMemories: LongTermMemory[];
  timelineEvents: TimelineEvent[];
  graphNodes: GraphNode[];
  graphEdges: GraphEdge[];
  proactiveSuggestions: Suggestion[];
  dailyReports: DailyReport[];
  personalIdentity: PersonalIdentity | null;
} & LabLists & {
    isIndexingKnowledge: boolean;
    isLoadingModels: boolean;
    isGenerating: boolean;
    isSearching: boolean;
    isReadingFiles: boolean;
    /** The text of the red banner under the header. */
    error: string | null;
    abortController: AbortController | null;
  };

export function emptyLabLists(): LabLists {
  return Object.fromEntries(
    labCollections.map(([, storeKey]) => [storeKey, []]),
  ) as unknown as LabLists;
}

export function initialDataState(): DataState {
  return {
    sessions: [],
    messages: [],
    currentSessionId: null,
    settings: cloneDefaultSettings(),
    prompts: [],
    files: [],
    agentLogs: [],
    workspaces: [],
    currentWorkspaceId: null,
    knowledgeDocuments: [],
    memories: [],
    localModels: [],
    usageStats: null,
    usageHistory: [],
    currentChatLane: MAIN_CHAT_LANE,
    plugins: [],
    workflows: [],
    platformTasks: [],
    workflowLogs: [],
    mcpServers: [],
    schedules: [],
    syncConfig: { ...defaultSyncConfig },
    desktopContext: null,
    browserAgent: { url: '', pageText: '', status: 'idle', lastAction: '' },
    terminalEntries: [],
    codeReports: [],
    longTermMemories: [],
    timelineEvents: [],
    graphNodes: [],
    graphEdges: [],
    proactiveSuggestions: [],
    dailyReports: [],
    personalIdentity: null,
    ...emptyLabLists(),
    isIndexingKnowledge: false,
    isLoadingModels: false,
    isGenerating: false,
    isSearching: false,
    isReadingFiles: false,
    error: null,
    abortController: null,
  };
}
