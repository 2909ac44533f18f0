// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { appStore } from '../data/appStore';
import { App, ONBOARDING_DISMISSED_KEY } from './App';
import { laterViews, type LabSlotProps } from './laterViews';
import type { ConfirmationRequest, SendMessageOptions } from './storeActions';
import type { Message, Session } from '../conversation/types';
import type { ModelProvider } from '../data/types';

// The host's event bridge, as the page sees it: handlers by event name.
const handlers = new Map<string, (payload: unknown) => void>();
const initialState = appStore.getState();

function actions() {
  const spies = {
    initialize: vi.fn(async () => undefined),
    createSession: vi.fn(async () => undefined),
    sendMessage: vi.fn<(text: string, options?: SendMessageOptions) => Promise<void>>(),
    refreshLocalModels: vi.fn(async () => undefined),
    refreshDesktopContext: vi.fn(async () => undefined),
    senseAmbientContext: vi.fn(async () => undefined),
    setSessionModel: vi.fn(async () => undefined),
  };
  appStore.setState(spies as never);
  return spies;
}

beforeEach(() => {
  handlers.clear();
  (window as unknown as { __QUORVALENT__: unknown }).__QUORVALENT__ = {
    invoke: () => Promise.resolve(null),
    listen: (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    subscribe: () => () => undefined,
  };
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  appStore.setState(initialState, true);
  delete (window as unknown as { __QUORVALENT__?: unknown }).__QUORVALENT__;
  for (const key of Object.keys(laterViews)) delete laterViews[key as keyof typeof laterViews];
});

describe('App', () => {
  it('starts the load and the local models, and answers the tray events', () => {
    const spies = actions();
    render(<App />);
    expect(spies.initialize).toHaveBeenCalledTimes(1);
    expect(spies.refreshLocalModels).toHaveBeenCalledTimes(1);
    expect([...handlers.keys()].sort()).toEqual([
      'tray-new-chat',
      'tray-open-ocr',
      'tray-open-settings',
    ]);

    act(() => handlers.get('tray-open-settings')?.(null));
    expect(screen.getByText('模型与搜索设置')).toBeTruthy();
    // A new chat from the tray leaves the open dialog in place.
    act(() => handlers.get('tray-new-chat')?.(null));
    expect(spies.createSession).toHaveBeenCalledTimes(1);
    expect(screen.getByText('模型与搜索设置')).toBeTruthy();
  });

  it('removes the composer under an overlay and shows it anew, keeping text and agent mode', () => {
    actions();
    render(<App />);
    const field = () => screen.queryByPlaceholderText('问点什么，Enter 发送，Shift + Enter 换行');
    fireEvent.change(field() as HTMLElement, { target: { value: '草稿' } });
    fireEvent.click(screen.getByRole('switch', { name: '智能体模式' }));
    fireEvent.click(screen.getByRole('switch', { name: '联网搜索' }));
    fireEvent.click(screen.getByTitle('设置'));
    expect(field()).toBeNull();
    fireEvent.click(screen.getByLabelText('关闭'));
    expect((field() as HTMLTextAreaElement).value).toBe('草稿');
    expect(screen.getByRole('switch', { name: '智能体模式' }).getAttribute('aria-checked')).toBe(
      'true',
    );
    expect(screen.getByRole('switch', { name: '联网搜索' }).getAttribute('aria-checked')).toBe(
      'false',
    );
    expect(screen.getByRole('switch', { name: '本地知识' }).getAttribute('aria-checked')).toBe(
      'true',
    );
  });

  it('asks the composer’s tool confirmations and answers the agent', async () => {
    const spies = actions();
    render(<App />);
    fireEvent.click(screen.getByRole('switch', { name: '智能体模式' }));
    fireEvent.change(screen.getByPlaceholderText('问点什么，Enter 发送，Shift + Enter 换行'), {
      target: { value: '写一个文件' },
    });
    fireEvent.click(screen.getByText('发送'));
    const [text, options] = spies.sendMessage.mock.calls[0] ?? [];
    expect(text).toBe('写一个文件');
    expect(options).toMatchObject({ useSearch: false, useRag: true, agentMode: true });
    const confirm = vi.fn(async () => 'written');
    const request: ConfirmationRequest = {
      title: '写入文件？',
      detail: 'notes.md\n第二行',
      confirm,
    };
    let answer: Promise<boolean> = Promise.resolve(false);
    act(() => {
      answer = (options?.confirmTool as (r: ConfirmationRequest) => Promise<boolean>)(request);
    });
    expect(screen.getByText('写入文件？')).toBeTruthy();
    expect(screen.queryByPlaceholderText('问点什么，Enter 发送，Shift + Enter 换行')).toBeNull();
    fireEvent.click(screen.getByText('确认执行'));
    await expect(answer).resolves.toBe(true);
    expect(confirm).not.toHaveBeenCalled();
    expect(screen.queryByText('写入文件？')).toBeNull();
    expect(screen.getByPlaceholderText('问点什么，Enter 发送，Shift + Enter 换行')).toBeTruthy();
  });

  it('shows the onboarding until it is dismissed, and stores the flag on close', () => {
    actions();
    const Onboarding = vi.fn(({ open, onClose }: { open: boolean; onClose: () => void }) =>
      open ? <button onClick={onClose}>onboarding</button> : null,
    );
    laterViews.onboarding = Onboarding;
    const first = render(<App />);
    fireEvent.click(screen.getByText('onboarding'));
    expect(window.localStorage.getItem(ONBOARDING_DISMISSED_KEY)).toBe('1');
    expect(screen.queryByText('onboarding')).toBeNull();
    first.unmount();
    render(<App />);
    expect(screen.queryByText('onboarding')).toBeNull();
  });

  it('shows header buttons only for views that exist, and opens the command center on its page event', () => {
    const spies = actions();
    render(<App />);
    expect(screen.queryByText('指令中心')).toBeNull();
    cleanup();
    laterViews.commandCenter = ({ open }) => (open ? <div>command center</div> : null);
    render(<App />);
    expect(screen.getByText('指令中心')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event('quorvalent:command-center'));
    });
    expect(screen.getByText('command center')).toBeTruthy();
    expect(spies.refreshDesktopContext).toHaveBeenCalledTimes(1);
  });

  it('hides the composer while a lab panel is open; the ambient panel senses the desktop', () => {
    const spies = actions();
    // The launcher closes itself, then opens the chosen panel.
    laterViews.lab = ({ open, onClose, openPanels, onOpenPanel, onClosePanel }: LabSlotProps) => (
      <>
        {open && (
          <button
            onClick={() => {
              onClose();
              onOpenPanel('ambient');
            }}
          >
            ambient tile
          </button>
        )}
        {openPanels.ambient && (
          <button onClick={() => onClosePanel('ambient')}>close ambient</button>
        )}
      </>
    );
    render(<App />);
    const field = () => screen.queryByPlaceholderText('问点什么，Enter 发送，Shift + Enter 换行');
    fireEvent.click(screen.getByText('实验室'));
    expect(field()).toBeNull();
    fireEvent.click(screen.getByText('ambient tile'));
    expect(screen.queryByText('ambient tile')).toBeNull();
    expect(spies.senseAmbientContext).toHaveBeenCalledTimes(1);
    expect(field()).toBeNull();
    fireEvent.click(screen.getByText('close ambient'));
    expect(field()).toBeTruthy();
  });

  it('derives the lane’s sessions, the active provider and the welcome board from the store', () => {
    actions();
    const provider = (id: string, name: string, model: string): ModelProvider => ({
      id,
      name,
      providerType: 'openai-compatible',
      apiKey: '',
      baseUrl: 'http://127.0.0.1:1',
      model,
      enabled: true,
      isDefault: false,
    });
    const session = (id: string, updatedAt: number, extra: Partial<Session> = {}): Session => ({
      id,
      title: `标题 ${id}`,
      chatLane: 'main',
      createdAt: 0,
      updatedAt,
      ...extra,
    });
    const system: Message = {
      id: 'm0',
      sessionId: 'old',
      role: 'system',
      content: '系统提示',
      createdAt: 0,
    };
    const settings = appStore.getState().settings;
    appStore.setState({
      settings: {
        ...settings,
        defaultModelProviderId: 'b',
        modelProviders: [provider('a', '甲', 'model-a'), provider('b', '乙', 'model-b')],
      },
      sessions: [
        // A session stored without a lane belongs to the main lane.
        session('old', 1, { chatLane: undefined as unknown as string }),
        session('new', 3, { modelProviderId: 'a' }),
        session('other-lane', 2, { chatLane: 'pellor' }),
      ],
      currentChatLane: 'main',
      currentSessionId: 'old',
      messages: [system],
    });
    render(<App />);
    const titles = [...document.querySelectorAll('[data-session-id]')].map((row) =>
      row.getAttribute('data-session-id'),
    );
    expect(titles).toEqual(['new', 'old']);
    // Only system messages: the welcome board; no session provider: the default one.
    expect(screen.getByText('今天想处理什么？')).toBeTruthy();
    expect(screen.getByTitle('乙 / model-b')).toBeTruthy();
    expect(screen.getByTestId('usage-button').textContent).toContain('厂商 乙');

    act(() =>
      appStore.setState({
        currentSessionId: 'new',
        messages: [system, { ...system, id: 'm1', role: 'user', content: '问题' }],
      }),
    );
    return waitFor(() => {
      expect(screen.queryByText('今天想处理什么？')).toBeNull();
      expect(screen.getByTitle('甲 / model-a')).toBeTruthy();
    });
  });

  it('falls back to the first provider, and names none without any', () => {
    actions();
    const settings = appStore.getState().settings;
    appStore.setState({ settings: { ...settings, defaultModelProviderId: 'gone' } });
    const first = render(<App />);
    const firstProvider = settings.modelProviders[0] as ModelProvider;
    expect(screen.getByTitle(`${firstProvider.name} / ${firstProvider.model}`)).toBeTruthy();
    first.unmount();
    appStore.setState({ settings: { ...settings, modelProviders: [] } });
    render(<App />);
    expect(screen.getByTitle('未选择模型')).toBeTruthy();
    expect(screen.getByTestId('usage-button').textContent).toContain('厂商 —');
  });

  it('opens the settings dialog afresh each time, on its first tab', () => {
    actions();
    render(<App />);
    fireEvent.click(screen.getByTitle('设置'));
    fireEvent.click(screen.getByText('安装源'));
    expect(screen.getByText('一键安装（winget / Agent 仓库）')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('关闭'));
    fireEvent.click(screen.getByTitle('设置'));
    expect(screen.queryByText('一键安装（winget / Agent 仓库）')).toBeNull();
    expect(screen.getByText('模型服务商')).toBeTruthy();
  });

  it('changes the model of the current session only while there is one', () => {
    const spies = actions();
    render(<App />);
    fireEvent.change(screen.getByTitle('DeepSeek / deepseek-chat'), {
      target: { value: 'deepseek-default' },
    });
    expect(spies.setSessionModel).not.toHaveBeenCalled();
    act(() => appStore.setState({ currentSessionId: 's1' }));
    fireEvent.change(screen.getByTitle('DeepSeek / deepseek-chat'), {
      target: { value: 'deepseek-default' },
    });
    expect(spies.setSessionModel).toHaveBeenCalledWith('s1', 'deepseek-default');
  });
});

describe('floating button', () => {
  it('untucks first, then hides and shows the main interface', () => {
    actions();
    render(<App />);
    const button = screen.getByTestId('floating-button');
    expect(button.title).toBe('展开悬浮按钮');
    fireEvent.click(button);
    expect(button.title).toBe('单击隐藏/显示主界面 · 双击打开 AI 浮层');
    expect(screen.getByText('新建会话')).toBeTruthy();
    fireEvent.click(button);
    expect(screen.queryByText('新建会话')).toBeNull();
    expect(screen.queryByPlaceholderText('问点什么，Enter 发送，Shift + Enter 换行')).toBeNull();
    fireEvent.click(button);
    expect(screen.getByText('新建会话')).toBeTruthy();
    fireEvent.click(screen.getByTitle('靠边走起'));
    expect(button.title).toBe('展开悬浮按钮');
    expect(screen.getByText('新建会话')).toBeTruthy();
  });

  it('opens the AI overlay on a double click and sends its actions in agent mode', () => {
    const spies = actions();
    laterViews.aiOverlay = ({ open, onAction }) =>
      open ? <button onClick={() => onAction('整理桌面')}>overlay action</button> : null;
    render(<App />);
    fireEvent.doubleClick(screen.getByTestId('floating-button'));
    expect(spies.refreshDesktopContext).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText('overlay action'));
    expect(screen.queryByText('overlay action')).toBeNull();
    expect(spies.sendMessage).toHaveBeenCalledWith('整理桌面', { agentMode: true, useRag: true });
  });
});
