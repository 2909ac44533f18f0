// The workbench's own pieces around the chat: header, error strip, floating button and
// the tool-confirmation dialog.
import { memo, useState, type ReactNode } from 'react';
import {
  Boxes,
  Command,
  FlaskConical,
  LoaderCircle,
  Settings as SettingsIcon,
  ShieldCheck,
  Sparkles,
  UserRound,
} from 'lucide-react';
import type { ConfirmationRequest } from '../storeActions';

export interface HeaderButton {
  label: string;
  icon: ReactNode;
  onClick: () => void;
}

export const headerIcons = {
  commandCenter: <Command size={14} />,
  personalOs: <UserRound size={14} />,
  platformCenter: <Boxes size={14} />,
  lab: <FlaskConical size={14} />,
  privacy: <ShieldCheck size={14} />,
};

export const Header = memo(function Header({
  isSearching,
  buttons,
  onOpenSettings,
}: {
  isSearching: boolean;
  buttons: HeaderButton[];
  onOpenSettings: () => void;
}) {
  return (
    <header className="flex h-16 shrink-0 items-center justify-between gap-4 border-b border-white/10 bg-slate-950/40 px-6 backdrop-blur">
      <div className="min-w-0">
        <div className="flex items-center gap-2">
          <h1 className="truncate text-base font-semibold text-slate-50">quorvalent 工作台</h1>
          <span className="shrink-0 rounded-full border border-amber-400/40 bg-amber-400/10 px-2 py-0.5 text-[10px] font-medium text-amber-300">
            0.2.0 Preview
          </span>
        </div>
        <div className="mt-0.5 truncate text-xs text-slate-500">
          聊天 · 本地知识 · 文件/OCR · 工作流 · 安全 Agent
        </div>
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {isSearching && (
          <span className="flex items-center gap-1.5 rounded-full border border-cyan-400/30 bg-cyan-400/10 px-2.5 py-1 text-xs text-cyan-200">
            <LoaderCircle size={13} className="animate-spin" />
            正在搜索
          </span>
        )}
        {buttons.map((button) => (
          <button
            key={button.label}
            type="button"
            onClick={button.onClick}
            className="flex items-center gap-1.5 rounded-lg border border-white/10 bg-white/5 px-2.5 py-1.5 text-xs text-slate-300 hover:bg-white/10 hover:text-slate-100"
          >
            {button.icon}
            {button.label}
          </button>
        ))}
        <button
          type="button"
          title="设置"
          aria-label="设置"
          onClick={onOpenSettings}
          className="rounded-lg border border-white/10 bg-white/5 p-2 text-slate-300 hover:bg-white/10 hover:text-slate-100"
        >
          <SettingsIcon size={16} />
        </button>
      </div>
    </header>
  );
});

export function ErrorBanner({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <div
      role="alert"
      className="shrink-0 whitespace-pre-wrap break-words border-b border-red-500/30 bg-red-500/15 px-6 py-2 text-sm text-red-200"
    >
      {error}
    </div>
  );
}

/**
 * The round button at the window's right edge: tucked it shows 14 px; a click untucks
 * it, then shows or hides the main interface; a double click opens the AI overlay.
 */
export function FloatingButton({
  onToggleMain,
  onDoubleClick,
}: {
  onToggleMain: () => void;
  onDoubleClick: () => void;
}) {
  const [tucked, setTucked] = useState(true);
  return (
    <div
      className="fixed right-0 top-1/2 z-[130] transition-transform duration-300 ease-out"
      style={{ transform: `translate(${tucked ? 34 : -12}px, -50%)` }}
    >
      {!tucked && (
        <button
          type="button"
          title="靠边走起"
          onClick={() => setTucked(true)}
          className="absolute -top-8 left-1/2 flex h-6 w-6 -translate-x-1/2 items-center justify-center rounded-full border border-white/10 bg-slate-900/90 text-xs text-slate-300 hover:text-white"
        >
          ⟨
        </button>
      )}
      <button
        type="button"
        data-testid="floating-button"
        title={tucked ? '展开悬浮按钮' : '单击隐藏/显示主界面 · 双击打开 AI 浮层'}
        onClick={() => (tucked ? setTucked(false) : onToggleMain())}
        onDoubleClick={(event) => {
          event.preventDefault();
          onDoubleClick();
        }}
        className="flex h-12 w-12 items-center justify-center rounded-full border border-cyan-300/40 bg-gradient-to-br from-cyan-400 to-sky-600 text-white shadow-xl shadow-cyan-500/30"
      >
        <Sparkles size={20} />
      </button>
    </div>
  );
}

export function ConfirmationDialog({
  request,
  onAnswer,
}: {
  request: ConfirmationRequest;
  onAnswer: (yes: boolean) => void;
}) {
  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center p-6"
      role="dialog"
      aria-modal="true"
    >
      <div className="absolute inset-0 bg-black/50 backdrop-blur-sm" />
      <div className="relative w-full max-w-[32rem] rounded-2xl border border-amber-400/50 bg-slate-950 p-5 shadow-2xl shadow-black/60">
        <h2 className="text-base font-semibold text-amber-200">{request.title}</h2>
        <pre className="mt-3 max-h-[18rem] overflow-auto whitespace-pre-wrap break-words rounded-xl border border-white/10 bg-slate-900/80 p-3 text-xs leading-relaxed text-slate-300">
          {request.detail}
        </pre>
        <div className="mt-4 flex justify-end gap-2">
          <button
            type="button"
            onClick={() => onAnswer(false)}
            className="rounded-lg border border-white/10 bg-white/5 px-4 py-1.5 text-sm text-slate-200 hover:bg-white/10"
          >
            取消
          </button>
          <button
            type="button"
            onClick={() => onAnswer(true)}
            className="rounded-lg bg-amber-400 px-4 py-1.5 text-sm font-semibold text-slate-950 hover:bg-amber-300"
          >
            确认执行
          </button>
        </div>
      </div>
    </div>
  );
}
