// The 57 keys of the `platform_items` table: one registry from which the readers, the
// writers and the start-up load are all generated.
import type { LabRecord } from '../lab/types';
import type {
  DailyReport,
  LongTermMemory,
  PersonalGraph,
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
import {
  builtInCopy,
  corePlugins,
  defaultMcpServers,
  defaultPersonalIdentity,
  defaultSyncConfig,
  defaultWorkflow,
} from './builtInRecords';

/** The AI lab's collections: `platform_items` key and the store key that holds the list. */
export const labCollections = [
  ['networkAgents', 'networkAgents'],
  ['agentProtocolMessages', 'protocolMessages'],
  ['sharedMemoryCloud', 'sharedMemoryCloud'],
  ['collectiveInsights', 'collectiveInsights'],
  ['economyListings', 'economyListings'],
  ['cloudAgentRuntimes', 'cloudAgentRuntimes'],
  ['socialWorkspaces', 'socialWorkspaces'],
  ['universalRuntimes', 'universalRuntimes'],
  ['universalMemoryRecords', 'universalMemory'],
  ['aiIdentities', 'aiIdentities'],
  ['workflowFabric', 'workflowFabric'],
  ['meshNodes', 'meshNodes'],
  ['sdkSnippets', 'sdkSnippets'],
  ['crossRealityDevices', 'crossRealityDevices'],
  ['metaAgentPolicies', 'metaAgentPolicies'],
  ['metaAgentDecisions', 'metaAgentDecisions'],
  ['agentEvolutionRecords', 'agentEvolutionRecords'],
  ['civilizationMemoryNodes', 'civilizationMemoryNodes'],
  ['adaptiveFabricStates', 'adaptiveFabricStates'],
  ['syntheticWorkspaces', 'syntheticWorkspaces'],
  ['aiEconomyTransactions', 'aiEconomyTransactions'],
  ['crossCivilizationLinks', 'crossCivilizationLinks'],
  ['ambientContextEvents', 'ambientContextEvents'],
  ['predictiveNeeds', 'predictiveNeeds'],
  ['cognitiveThreads', 'cognitiveThreads'],
  ['multimodalSignals', 'multimodalSignals'],
  ['invisibleUiActions', 'invisibleUiActions'],
  ['cognitiveWorkspaceStates', 'cognitiveWorkspaceStates'],
  ['aiPresenceStates', 'aiPresenceStates'],
  ['persistentCognitiveCores', 'persistentCognitiveCores'],
  ['worldModelNodes', 'worldModelNodes'],
  ['worldModelEdges', 'worldModelEdges'],
  ['longTermGoals', 'longTermGoals'],
  ['recursiveOptimizations', 'recursiveOptimizations'],
  ['cognitiveMeshLinks', 'cognitiveMeshLinks'],
  ['reasoningFabricRuns', 'reasoningFabricRuns'],
  ['cognitiveGovernanceRules', 'cognitiveGovernanceRules'],
  ['collectiveCognitionNodes', 'collectiveCognitionNodes'],
  ['civilizationMemoryRecords', 'civilizationMemoryRecords'],
  ['globalCognitiveMeshNodes', 'globalCognitiveMeshNodes'],
  ['scientificDiscoveryProjects', 'scientificDiscoveryProjects'],
  ['intelligenceTranslations', 'intelligenceTranslations'],
  ['autonomousCivilizationProcesses', 'autonomousCivilizationProcesses'],
  ['civilizationGovernancePolicies', 'civilizationGovernancePolicies'],
] as const;

export type LabKey = (typeof labCollections)[number][0];
export type LabStoreKey = (typeof labCollections)[number][1];
export type LabLists = { [K in LabStoreKey]: LabRecord[] };

/** What each key holds. */
export type PlatformValues = {
  plugins: Plugin[];
  workflows: Workflow[];
  tasks: PlatformTask[];
  workflowLogs: WorkflowLog[];
  mcpServers: McpServer[];
  schedules: Schedule[];
  syncConfig: SyncConfig;
  longTermMemories: LongTermMemory[];
  timelineEvents: TimelineEvent[];
  knowledgeGraph: PersonalGraph;
  proactiveSuggestions: Suggestion[];
  dailyReports: DailyReport[];
  personalIdentity: PersonalIdentity;
} & { [K in LabKey]: LabRecord[] };

export type PlatformKey = keyof PlatformValues;

export interface PlatformItemSpec<V> {
  /** A list or one record: a stored value of the other shape is unusable. */
  shape: 'list' | 'record';
  /** What a read returns when nothing usable is stored. */
  fallback: () => V;
  /** Built-in records that stand in for a stored list that is empty. */
  whenEmpty?: () => V;
}

const list = <T>(whenEmpty?: () => T[]): PlatformItemSpec<T[]> => ({
  shape: 'list',
  fallback: () => [],
  ...(whenEmpty ? { whenEmpty } : {}),
});
const record = <T>(fallback: () => T): PlatformItemSpec<T> => ({ shape: 'record', fallback });

/** The registry, in the order of the accessors. */
export const platformItemSpecs: { [K in PlatformKey]: PlatformItemSpec<PlatformValues[K]> } = {
  plugins: list(() => builtInCopy([...corePlugins])),
  workflows: list(() => [builtInCopy(defaultWorkflow)]),
  tasks: list(),
  workflowLogs: list(),
  mcpServers: list(() => builtInCopy([...defaultMcpServers])),
  schedules: list(),
  syncConfig: record(() => ({ ...defaultSyncConfig })),
  longTermMemories: list(),
  timelineEvents: list(),
  knowledgeGraph: record(() => ({ nodes: [], edges: [] })),
  proactiveSuggestions: list(),
  dailyReports: list(),
  personalIdentity: record(defaultPersonalIdentity),
  ...(Object.fromEntries(labCollections.map(([key]) => [key, list<LabRecord>()])) as {
    [K in LabKey]: PlatformItemSpec<LabRecord[]>;
  }),
};

export const platformKeys = Object.keys(platformItemSpecs) as PlatformKey[];

export function isPlatformKey(key: string): key is PlatformKey {
  return Object.prototype.hasOwnProperty.call(platformItemSpecs, key);
}
