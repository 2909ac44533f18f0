import { createSessionRecord, createSystemMessage } from '../conversation/sessions';
import { MAIN_CHAT_LANE, type Message, type Session } from '../conversation/types';
import type { AnalyzedFile, Workspace } from '../knowledge/types';
import { newId, nowMs } from './ids';
import {
  listKnowledgeDocuments,
  listWorkspaceMemories,
  listWorkspaces,
  persistWorkspace,
} from './knowledgeRepository';
import { labStartupSeeding } from './labStartupSeeding';
import { loadAllPlatformItems } from './platformItems';
import { labCollections, type LabLists, type PlatformValues } from './platformKeys';
import {
  listAnalyzedFiles,
  listMessages,
  listSessions,
  persistMessage,
  persistSession,
} from './sessionRepository';
import { listModelProviders, listPrompts, loadSettings } from './settingsRepository';
import type { DataState } from './storeState';
import type { ModelProvider } from './types';

export const DEFAULT_WORKSPACE_NAME = '默认工作区';
export const DEFAULT_WORKSPACE_DESCRIPTION = '本地知识库、聊天和记忆的默认空间';

/** The keys the start-up load sets, all in one store update. */
export type LoadedState = Pick<
  DataState,
  | 'sessions'
  | 'settings'
  | 'prompts'
  | 'files'
  | 'workspaces'
  | 'currentWorkspaceId'
  | 'knowledgeDocuments'
  | 'memories'
  | 'plugins'
  | 'workflows'
  | 'platformTasks'
  | 'workflowLogs'
  | 'mcpServers'
  | 'schedules'
  | 'syncConfig'
  | 'longTermMemories'
  | 'timelineEvents'
  | 'graphNodes'
  | 'graphEdges'
  | 'proactiveSuggestions'
  | 'dailyReports'
  | 'personalIdentity'
  | 'currentSessionId'
  | 'currentChatLane'
  | 'messages'
> &
  LabLists;

function labListsOf(platform: PlatformValues): LabLists {
  return Object.fromEntries(
    labCollections.map(([key, storeKey]) => [storeKey, platform[key]]),
  ) as LabLists;
}

async function workspacesOrDefault(loaded: Workspace[]): Promise<Workspace[]> {
  if (loaded.length > 0) return loaded;
  const time = nowMs();
  const workspace: Workspace = {
    id: newId(),
    name: DEFAULT_WORKSPACE_NAME,
    description: DEFAULT_WORKSPACE_DESCRIPTION,
    createdAt: time,
    updatedAt: time,
  };
  await persistWorkspace(workspace);
  return [workspace];
}

/**
 * The providers for the store. A key that the settings load moved into the credential
 * store in this very run (the legacy top-level key) may not have been there yet when
 * the providers were read; the settings load saw it.
 */
function providersWithMovedKeys(
  providers: ModelProvider[],
  fromSettings: ModelProvider[],
): ModelProvider[] {
  return providers.map((provider) => {
    if (provider.apiKey) return provider;
    const twin = fromSettings.find((candidate) => candidate.id === provider.id);
    return twin?.apiKey ? { ...provider, apiKey: twin.apiKey } : provider;
  });
}

interface CurrentSession {
  sessions: Session[];
  current: Session;
  messages: Message[];
  files: AnalyzedFile[];
}

async function currentOrFirstSession(loaded: Session[]): Promise<CurrentSession> {
  const sessions = loaded.map((session) => ({
    ...session,
    chatLane: session.chatLane || MAIN_CHAT_LANE,
  }));
  const current = sessions[0];
  if (current) {
    const [messages, files] = await Promise.all([
      listMessages(current.id),
      listAnalyzedFiles(current.id),
    ]);
    return { sessions, current, messages, files };
  }
  const session = createSessionRecord();
  const opening = createSystemMessage(session.id);
  await persistSession(session);
  await persistMessage(opening);
  return { sessions: [session], current: session, messages: [opening], files: [] };
}

/**
 * Loads everything that is stored, seeds what is missing and returns the whole state
 * for one store update. Fails at the first failing load or write.
 */
export async function loadStartupState(): Promise<LoadedState> {
  const [loadedSessions, settings, providers, prompts, loadedWorkspaces, platform] =
    await Promise.all([
      listSessions(),
      loadSettings(),
      listModelProviders(),
      listPrompts(),
      listWorkspaces(),
      loadAllPlatformItems(),
    ]);

  const lab = labListsOf(platform);
  Object.assign(lab, await labStartupSeeding.beforeWorkspaces({ platform, lab }));
  const workspaces = await workspacesOrDefault(loadedWorkspaces);
  Object.assign(lab, await labStartupSeeding.afterWorkspaces({ platform, lab, workspaces }));

  const currentWorkspace = workspaces[0] as Workspace;
  const [knowledgeDocuments, memories] = await Promise.all([
    listKnowledgeDocuments(currentWorkspace.id),
    listWorkspaceMemories(currentWorkspace.id),
  ]);
  const { sessions, current, messages, files } = await currentOrFirstSession(loadedSessions);

  return {
    sessions,
    settings: {
      ...settings,
      modelProviders: providersWithMovedKeys(providers, settings.modelProviders),
    },
    prompts,
    files,
    workspaces,
    currentWorkspaceId: currentWorkspace.id,
    knowledgeDocuments,
    memories,
    plugins: platform.plugins,
    workflows: platform.workflows,
    platformTasks: platform.tasks,
    workflowLogs: platform.workflowLogs,
    mcpServers: platform.mcpServers,
    schedules: platform.schedules,
    syncConfig: platform.syncConfig,
    longTermMemories: platform.longTermMemories,
    timelineEvents: platform.timelineEvents,
    graphNodes: platform.knowledgeGraph.nodes ?? [],
    graphEdges: platform.knowledgeGraph.edges ?? [],
    proactiveSuggestions: platform.proactiveSuggestions,
    dailyReports: platform.dailyReports,
    personalIdentity: platform.personalIdentity,
    ...lab,
    currentSessionId: current.id,
    currentChatLane: current.chatLane,
    messages,
  };
}
