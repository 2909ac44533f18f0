// Runs inside the app's page (bundled by bench/workbench.mjs): mounts a second copy of
// the workbench on its own store, fills the store with synthetic sessions and messages,
// and measures frames and long tasks while a reply streams in the way the message
// pipeline delivers it (one store update per delta).
import { createRoot, type Root } from 'react-dom/client';
import { useSyncExternalStore } from 'react';
import { App } from '../frontend/shell/App';
import { MarkdownBlock } from '../frontend/shell/workbench/Markdown';
import { appStore } from '../frontend/data/appStore';
import type { Message, Session } from '../frontend/conversation/types';

interface Figures {
  frames: number;
  p50FrameMs: number;
  p95FrameMs: number;
  maxFrameMs: number;
  longTasks: number;
  longTaskMs: number;
  elapsedMs: number;
}

const sessionId = 'bench-session';
let root: Root | null = null;
let host: HTMLElement | null = null;

function container(): HTMLElement {
  document.getElementById('root')?.remove();
  host?.remove();
  host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0';
  document.body.append(host);
  return host;
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Frame intervals and long tasks while `work` runs. */
async function measure(work: () => Promise<void>): Promise<Figures> {
  const intervals: number[] = [];
  let longTasks = 0;
  let longTaskMs = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      longTasks += 1;
      longTaskMs += entry.duration;
    }
  });
  observer.observe({ entryTypes: ['longtask'] });
  let running = true;
  let last = await nextFrame();
  const frames = (async () => {
    while (running) {
      const now = await nextFrame();
      intervals.push(now - last);
      last = now;
    }
  })();
  const start = performance.now();
  await work();
  await nextFrame();
  await nextFrame();
  const elapsedMs = performance.now() - start;
  running = false;
  await frames;
  await sleep(100);
  observer.disconnect();
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  return {
    frames: sorted.length,
    p50FrameMs: round(at(0.5)),
    p95FrameMs: round(at(0.95)),
    maxFrameMs: round(sorted[sorted.length - 1] ?? 0),
    longTasks,
    longTaskMs: round(longTaskMs),
    elapsedMs: round(elapsedMs),
  };
}

const round = (value: number) => Math.round(value * 10) / 10;

/** A reply of about `bytes` characters: headings, paragraphs, lists, tables and code. */
export function syntheticReply(bytes: number): string {
  const parts: string[] = [];
  let index = 0;
  while (parts.join('').length < bytes) {
    index += 1;
    parts.push(
      `## 第 ${index} 步：准备环境\n\n这一步说明如何在 Windows 上配置 **开发环境**，并检查 \`PATH\` 是否正确。参考 https://example.com/docs/${index} 。\n\n`,
      `- 安装 Node.js 与 Git\n- 打开 PowerShell 运行检查命令\n- 记录输出，方便排查\n\n`,
      `\`\`\`ts\nexport function step${index}(input: string): number {\n  const parts = input.split(',');\n  return parts.map((part) => part.trim().length).reduce((a, b) => a + b, 0);\n}\n\`\`\`\n\n`,
      `| 项目 | 状态 | 说明 |\n|---|---|---|\n| Node.js | ✅ | 已安装 |\n| Git | ⚠️ | 需要更新 |\n\n`,
    );
  }
  return parts.join('').slice(0, bytes);
}

function sessions(count: number): Session[] {
  const now = Date.now();
  return Array.from({ length: count }, (_, index) => ({
    id: index === 0 ? sessionId : `bench-${index}`,
    title: `会话 ${index}：整理本周的工作计划与待办事项`,
    chatLane: 'main',
    createdAt: now - index * 60_000,
    updatedAt: now - index * 60_000,
  }));
}

function history(count: number): Message[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `m-${index}`,
    sessionId,
    role: index % 2 === 0 ? 'user' : 'assistant',
    content:
      index % 2 === 0
        ? `第 ${index} 个问题：如何整理下载文件夹？`
        : syntheticReply(600 + (index % 7) * 150),
    createdAt: index,
  }));
}

/** Streams `bytes` characters at `perSecond` deltas per second into a new placeholder. */
async function stream(bytes: number, perSecond: number): Promise<void> {
  const text = syntheticReply(bytes);
  const deltaSize = Math.ceil(text.length / (perSecond * 10));
  const placeholder: Message = {
    id: 'bench-reply',
    sessionId,
    role: 'assistant',
    content: '',
    createdAt: 1e12,
  };
  appStore.setState((state) => ({
    messages: [...state.messages, placeholder],
    isGenerating: true,
  }));
  for (let at = 0; at < text.length; at += deltaSize) {
    const delta = text.slice(at, at + deltaSize);
    appStore.setState((state) => ({
      messages: state.messages.map((message) =>
        message.id === placeholder.id ? { ...message, content: message.content + delta } : message,
      ),
    }));
    await sleep(1000 / perSecond);
  }
  appStore.setState({ isGenerating: false });
}

/** The straightforward list: re-renders and re-parses every message on every update. */
function NaiveMessages() {
  const messages = useSyncExternalStore(appStore.subscribe, () => appStore.getState().messages);
  return (
    <div style={{ height: '100%', overflowY: 'auto', color: '#e2e8f0' }}>
      <div style={{ maxWidth: '56rem', margin: '0 auto' }}>
        {messages.map((message) => (
          <div key={message.id} className="qv-markdown">
            <MarkdownBlock text={message.content} highlight />
          </div>
        ))}
      </div>
    </div>
  );
}

async function ready(): Promise<void> {
  await appStore.getState().initialize();
  appStore.setState({ sessions: sessions(1), currentSessionId: sessionId, messages: [] });
}

export async function streamNaive(bytes: number, perSecond: number): Promise<Figures> {
  await ready();
  root?.unmount();
  root = createRoot(container());
  root.render(<NaiveMessages />);
  await sleep(300);
  return measure(() => stream(bytes, perSecond));
}

export async function streamWorkbench(bytes: number, perSecond: number): Promise<Figures> {
  await ready();
  root?.unmount();
  root = createRoot(container());
  root.render(<App />);
  await sleep(500);
  return measure(() => stream(bytes, perSecond));
}

/** Shows 2,000 sessions, then scrolls the list from top to bottom. */
export async function sidebar(count: number): Promise<{ show: Figures; scroll: Figures }> {
  await ready();
  root?.unmount();
  root = createRoot(container());
  root.render(<App />);
  await sleep(500);
  const show = await measure(async () => {
    appStore.setState({ sessions: sessions(count) });
  });
  const list = document.querySelector('[data-testid="session-list"]') as HTMLElement;
  const scroll = await measure(async () => {
    for (let step = 0; step < 120; step += 1) {
      list.scrollTop = (list.scrollHeight * step) / 120;
      await nextFrame();
    }
  });
  return { show, scroll };
}

/** Opens a session of `count` messages from an empty one. */
export async function openSession(count: number): Promise<Figures & { gapToEndPx: number }> {
  await ready();
  root?.unmount();
  root = createRoot(container());
  root.render(<App />);
  await sleep(500);
  const messages = history(count);
  const figures = await measure(async () => {
    appStore.setState({ messages });
  });
  await sleep(300);
  const area = document.querySelector('[data-testid="message-area"]') as HTMLElement;
  // How far the opened session stands from its end (0: the last message is in view).
  const gapToEndPx = Math.round(area.scrollHeight - area.scrollTop - area.clientHeight);
  return { ...figures, gapToEndPx };
}

/** Scrolls an opened session of `count` messages upwards, 120 px a frame (a fast wheel). */
export async function scrollHistory(count: number): Promise<Figures> {
  await openSession(count);
  const area = document.querySelector('[data-testid="message-area"]') as HTMLElement;
  return measure(async () => {
    for (let step = 1; step <= 240; step += 1) {
      area.scrollTop -= 120;
      await nextFrame();
    }
  });
}

/** Mounts the workbench on its own store and hands the store out (for looking at states). */
export async function mountWorkbench(): Promise<typeof appStore> {
  await ready();
  root?.unmount();
  root = createRoot(container());
  root.render(<App />);
  await sleep(300);
  return appStore;
}
