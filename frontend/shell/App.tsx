import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { MAIN_CHAT_LANE } from '../conversation/types';
import { appStore } from '../data/appStore';
import type { Settings } from '../data/types';
import { listen } from './host/bridge';
import { labPanelIds, laterViews, shellHooks, type LabPanelId } from './laterViews';
import { startAction, type ConfirmationRequest } from './storeActions';
import { Composer } from './workbench/Composer';
import { MessageList, useFrameMessages } from './workbench/MessageList';
import { SessionSidebar } from './workbench/SessionSidebar';
import { SettingsDialog } from './workbench/SettingsDialog';
import { WelcomeBoard } from './workbench/WelcomeBoard';
import {
  ConfirmationDialog,
  ErrorBanner,
  FloatingButton,
  Header,
  headerIcons,
  type HeaderButton,
} from './workbench/WorkbenchChrome';

export const ONBOARDING_DISMISSED_KEY = 'quorvalent:onboarding-dismissed:v1';
export const COMMAND_CENTER_EVENT = 'quorvalent:command-center';
export const OPEN_FILE_ANALYSIS_EVENT = 'quorvalent:open-file-analysis';

type Overlay =
  | 'settings'
  | 'ocrDialog'
  | 'platformCenter'
  | 'personalOs'
  | 'lab'
  | 'commandCenter'
  | 'onboarding'
  | 'privacyNotice'
  | 'aiOverlay'
  | 'usageDialog';

const noOverlays: Record<Overlay, boolean> = {
  settings: false,
  ocrDialog: false,
  platformCenter: false,
  personalOs: false,
  lab: false,
  commandCenter: false,
  onboarding: false,
  privacyNotice: false,
  aiOverlay: false,
  usageDialog: false,
};

const noLabPanels = Object.fromEntries(labPanelIds.map((panel) => [panel, false])) as Record<
  LabPanelId,
  boolean
>;

/** Whether the view behind an overlay exists in this build (the settings dialog always does). */
function overlayExists(overlay: Overlay): boolean {
  return overlay === 'settings' || laterViews[overlay] !== undefined;
}

interface PendingConfirmation {
  request: ConfirmationRequest;
  answer: (yes: boolean) => void;
}

const raiseOpenFileAnalysis = () => window.dispatchEvent(new Event(OPEN_FILE_ANALYSIS_EVENT));

function onboardingDismissed(): boolean {
  try {
    return (window.localStorage.getItem(ONBOARDING_DISMISSED_KEY) ?? '') !== '';
  } catch {
    return false;
  }
}

export function App() {
  const [overlays, setOverlays] = useState(noOverlays);
  const [labPanels, setLabPanels] = useState(noLabPanels);
  const [mainHidden, setMainHidden] = useState(false);
  const [composerText, setComposerText] = useState('');
  const [agentMode, setAgentMode] = useState(false);
  const [pending, setPending] = useState<PendingConfirmation | null>(null);
  const [shortcutError, setShortcutError] = useState<string | null>(null);

  const state = appStore(
    useShallow((s) => ({
      sessions: s.sessions,
      currentSessionId: s.currentSessionId,
      currentChatLane: s.currentChatLane,
      settings: s.settings,
      workspaces: s.workspaces,
      currentWorkspaceId: s.currentWorkspaceId,
      knowledgeDocuments: s.knowledgeDocuments,
      isGenerating: s.isGenerating,
      isSearching: s.isSearching,
      usageStats: s.usageStats,
      error: s.error,
    })),
  );
  const messages = useFrameMessages();
  const { settings, sessions, currentSessionId, currentChatLane } = state;

  const currentSession = useMemo(
    () => sessions.find((session) => session.id === currentSessionId) ?? null,
    [sessions, currentSessionId],
  );
  const providers = settings.modelProviders;
  const activeProvider = useMemo(
    () =>
      providers.find((provider) => provider.id === currentSession?.modelProviderId) ??
      providers.find((provider) => provider.id === settings.defaultModelProviderId) ??
      providers[0] ??
      null,
    [providers, currentSession?.modelProviderId, settings.defaultModelProviderId],
  );
  const currentWorkspace = useMemo(
    () => state.workspaces.find((workspace) => workspace.id === state.currentWorkspaceId) ?? null,
    [state.workspaces, state.currentWorkspaceId],
  );
  const laneSessions = useMemo(
    () =>
      sessions
        .filter((session) => (session.chatLane || MAIN_CHAT_LANE) === currentChatLane)
        .sort((a, b) => b.updatedAt - a.updatedAt),
    [sessions, currentChatLane],
  );
  const selectedProviderId = currentSession?.modelProviderId ?? settings.defaultModelProviderId;
  const overlayOpen =
    pending !== null ||
    Object.values(overlays).some(Boolean) ||
    Object.values(labPanels).some(Boolean);
  const showWelcome = !messages.some((message) => message.role !== 'system');

  const openOverlay = useCallback((overlay: Overlay) => {
    if (!overlayExists(overlay)) return;
    setOverlays((current) => (current[overlay] ? current : { ...current, [overlay]: true }));
  }, []);
  const closeOverlay = useCallback((overlay: Overlay) => {
    setOverlays((current) => (current[overlay] ? { ...current, [overlay]: false } : current));
  }, []);
  const openLabPanel = useCallback((panel: LabPanelId) => {
    if (!laterViews.lab) return;
    setLabPanels((current) => (current[panel] ? current : { ...current, [panel]: true }));
    if (panel === 'ambient') startAction('senseAmbientContext');
  }, []);
  const closeLabPanel = useCallback((panel: LabPanelId) => {
    setLabPanels((current) => (current[panel] ? { ...current, [panel]: false } : current));
  }, []);
  const openCommandCenter = useCallback(() => {
    openOverlay('commandCenter');
    startAction('refreshDesktopContext');
  }, [openOverlay]);

  // Start-up, in order: the shortcut binding (below, kept in step with the setting), the
  // store's load, the onboarding check, the local models, the event subscriptions.
  useEffect(() => {
    const bind = shellHooks.bindGlobalShortcut;
    if (!bind) return;
    return bind(settings.shortcut, setShortcutError);
  }, [settings.shortcut]);

  useEffect(() => {
    void appStore.getState().initialize();
    if (!onboardingDismissed()) openOverlay('onboarding');
    startAction('refreshLocalModels');
    const unlisten = [
      listen('tray-new-chat', () => startAction('createSession')),
      listen('tray-open-ocr', () => openOverlay('ocrDialog')),
      listen('tray-open-settings', () => openOverlay('settings')),
    ];
    window.addEventListener(COMMAND_CENTER_EVENT, openCommandCenter);
    return () => {
      for (const stop of unlisten) stop();
      window.removeEventListener(COMMAND_CENTER_EVENT, openCommandCenter);
    };
  }, [openOverlay, openCommandCenter]);

  // The composer's callbacks stay the same objects across renders, so a streamed reply
  // does not rebuild the composer or the sidebar.
  const agentModeRef = useRef(agentMode);
  agentModeRef.current = agentMode;
  const confirmTool = useCallback(
    (request: ConfirmationRequest) =>
      new Promise<boolean>((resolve) => {
        setPending({
          request,
          answer: (yes) => {
            setPending(null);
            resolve(yes);
          },
        });
      }),
    [],
  );
  const callbacks = useMemo(
    () => ({
      onCreate: () => startAction('createSession'),
      onSelect: (id: string) => startAction('selectSession', id),
      onDelete: (id: string) => startAction('removeSession', id),
      onSend: (text: string, useSearch: boolean, useRag: boolean) =>
        startAction('sendMessage', text, {
          useSearch,
          useRag,
          agentMode: agentModeRef.current,
          confirmTool,
        }),
      onStop: () => startAction('stopGenerating'),
      onRegenerate: () => startAction('regenerate'),
      onChatLaneChange: (lane: string) => startAction('setCurrentChatLane', lane),
      onModelChange: (providerId: string) => {
        const sessionId = appStore.getState().currentSessionId;
        if (sessionId) startAction('setSessionModel', sessionId, providerId);
      },
      onSaveSettings: (next: Settings) => startAction('updateSettings', next),
      onOpenSettings: () => openOverlay('settings'),
      onCloseSettings: () => closeOverlay('settings'),
      onOpenOcr: () => openOverlay('ocrDialog'),
      onOpenPlatform: () => openOverlay('platformCenter'),
      onOpenUsageStats: () => openOverlay('usageDialog'),
      onInsertPrompt: (content: string) =>
        setComposerText((text) => (text === '' ? content : `${text}\n${content}`)),
    }),
    [confirmTool, openOverlay, closeOverlay],
  );

  const headerButtons = useMemo(() => {
    const buttons: HeaderButton[] = [];
    if (laterViews.commandCenter)
      buttons.push({
        label: '指令中心',
        icon: headerIcons.commandCenter,
        onClick: openCommandCenter,
      });
    if (laterViews.personalOs)
      buttons.push({
        label: '个人 OS',
        icon: headerIcons.personalOs,
        onClick: () => openOverlay('personalOs'),
      });
    if (laterViews.platformCenter)
      buttons.push({
        label: '平台中心',
        icon: headerIcons.platformCenter,
        onClick: () => openOverlay('platformCenter'),
      });
    if (laterViews.lab)
      buttons.push({ label: '实验室', icon: headerIcons.lab, onClick: () => openOverlay('lab') });
    if (laterViews.privacyNotice)
      buttons.push({
        label: '隐私',
        icon: headerIcons.privacy,
        onClick: () => openOverlay('privacyNotice'),
      });
    return buttons;
  }, [openCommandCenter, openOverlay]);

  const {
    workPanel: WorkPanel,
    ocrDialog: OcrDialog,
    commandCenter: CommandCenter,
    onboarding: Onboarding,
    privacyNotice: PrivacyNotice,
    aiOverlay: AiOverlay,
    usageDialog: UsageDialog,
    platformCenter: PlatformCenter,
    personalOs: PersonalOs,
    lab: Lab,
  } = laterViews;

  const dismissOnboarding = (then?: () => void) => {
    try {
      window.localStorage.setItem(ONBOARDING_DISMISSED_KEY, '1');
    } catch {
      /* storage unavailable: the onboarding shows again next time */
    }
    closeOverlay('onboarding');
    then?.();
  };

  return (
    <div
      className="relative flex h-full w-full overflow-hidden text-slate-200"
      style={{ background: 'radial-gradient(circle 32rem at 0 0, #155e75, #020617)' }}
    >
      {!mainHidden && (
        <>
          <SessionSidebar
            sessions={laneSessions}
            currentSessionId={currentSessionId}
            onCreate={callbacks.onCreate}
            onSelect={callbacks.onSelect}
            onDelete={callbacks.onDelete}
          />
          <main className="flex min-w-0 flex-1 flex-col">
            <Header
              isSearching={state.isSearching}
              buttons={headerButtons}
              onOpenSettings={callbacks.onOpenSettings}
            />
            <ErrorBanner error={state.error} />
            <div
              className="min-h-0 flex-1 overflow-y-auto"
              data-testid="message-area"
              data-scroll-root
            >
              <div className="mx-auto flex max-w-[56rem] flex-col gap-5 px-6 py-6">
                {showWelcome && (
                  <WelcomeBoard
                    activeProvider={activeProvider}
                    currentWorkspace={currentWorkspace}
                    knowledgeDocuments={state.knowledgeDocuments}
                    settings={settings}
                    onOpenFileAnalysis={raiseOpenFileAnalysis}
                    onOpenOcr={callbacks.onOpenOcr}
                    onOpenPlatform={callbacks.onOpenPlatform}
                    onOpenSettings={callbacks.onOpenSettings}
                  />
                )}
                <MessageList messages={messages} isGenerating={state.isGenerating} />
              </div>
            </div>
            {!overlayOpen && (
              <Composer
                value={composerText}
                agentMode={agentMode}
                activeModelLabel={
                  activeProvider ? `${activeProvider.name} / ${activeProvider.model}` : '未选择模型'
                }
                activeVendorLabel={activeProvider ? activeProvider.name : '—'}
                agentPermissionMode={settings.agentPermissionMode}
                chatLane={currentChatLane}
                installedExternalAgents={settings.installedExternalAgentIds ?? []}
                isGenerating={state.isGenerating}
                isSearching={state.isSearching}
                providers={providers}
                selectedProviderId={selectedProviderId}
                usageStats={state.usageStats}
                onValueChange={setComposerText}
                onAgentModeChange={setAgentMode}
                onSend={callbacks.onSend}
                onStop={callbacks.onStop}
                onRegenerate={callbacks.onRegenerate}
                onChatLaneChange={callbacks.onChatLaneChange}
                onModelChange={callbacks.onModelChange}
                onOpenOcr={callbacks.onOpenOcr}
                onOpenFileAnalysis={raiseOpenFileAnalysis}
                onOpenUsageStats={callbacks.onOpenUsageStats}
              />
            )}
          </main>
          {WorkPanel && (
            <div className="hidden h-full w-80 shrink-0 xl:flex">
              <WorkPanel onInsertPrompt={callbacks.onInsertPrompt} />
            </div>
          )}
        </>
      )}

      {pending && <ConfirmationDialog request={pending.request} onAnswer={pending.answer} />}
      {overlays.settings && (
        <SettingsDialog
          open
          settings={settings}
          shortcutError={shortcutError}
          onSave={callbacks.onSaveSettings}
          onClose={callbacks.onCloseSettings}
        />
      )}
      {OcrDialog && overlays.ocrDialog && (
        <OcrDialog
          open
          onClose={() => closeOverlay('ocrDialog')}
          onSendText={(text) => startAction('sendMessage', text)}
        />
      )}
      {CommandCenter && (
        <CommandCenter
          open={overlays.commandCenter}
          onClose={() => closeOverlay('commandCenter')}
        />
      )}
      {AiOverlay && (
        <AiOverlay
          open={overlays.aiOverlay}
          onClose={() => closeOverlay('aiOverlay')}
          onAction={(text) => {
            closeOverlay('aiOverlay');
            startAction('sendMessage', text, { agentMode: true, useRag: true });
          }}
        />
      )}
      {PlatformCenter && (
        <PlatformCenter
          open={overlays.platformCenter}
          onClose={() => closeOverlay('platformCenter')}
        />
      )}
      {PersonalOs && (
        <PersonalOs open={overlays.personalOs} onClose={() => closeOverlay('personalOs')} />
      )}
      {Lab && (
        <Lab
          open={overlays.lab}
          onClose={() => closeOverlay('lab')}
          openPanels={labPanels}
          onOpenPanel={openLabPanel}
          onClosePanel={closeLabPanel}
        />
      )}
      {Onboarding && (
        <Onboarding
          open={overlays.onboarding}
          onClose={() => dismissOnboarding()}
          onOpenSettings={() => dismissOnboarding(() => openOverlay('settings'))}
          onOpenOcr={() => dismissOnboarding(() => openOverlay('ocrDialog'))}
          onOpenFileAnalysis={() => dismissOnboarding(raiseOpenFileAnalysis)}
        />
      )}
      {PrivacyNotice && (
        <PrivacyNotice
          open={overlays.privacyNotice}
          onClose={() => closeOverlay('privacyNotice')}
        />
      )}
      {UsageDialog && (
        <UsageDialog open={overlays.usageDialog} onClose={() => closeOverlay('usageDialog')} />
      )}

      <FloatingButton
        onToggleMain={() => setMainHidden((hidden) => !hidden)}
        onDoubleClick={() => {
          openOverlay('aiOverlay');
          startAction('refreshDesktopContext');
        }}
      />
    </div>
  );
}
