import { memo, useEffect, useRef, useState } from 'react';
import { MessageSquare, Plus, Trash2 } from 'lucide-react';
import type { Session } from '../../conversation/types';
import { formatSessionTime } from './chatHelpers';

export interface SessionSidebarProps {
  sessions: Session[];
  currentSessionId: string | null;
  onCreate: () => void;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
}

// Rows have one height, so only the rows in sight (and a few around) are built:
// thousands of sessions cost no more than a screenful.
const ROW_HEIGHT = 62;
const OVERSCAN = 6;

const SessionRow = memo(function SessionRow({
  session,
  current,
  top,
  onSelect,
  onDelete,
}: {
  session: Session;
  current: boolean;
  top: number;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
}) {
  return (
    <div
      className="group absolute left-0 right-0 px-3"
      style={{ top, height: ROW_HEIGHT }}
      data-session-id={session.id}
    >
      <div
        className={
          'relative h-[56px] rounded-xl border transition-colors ' +
          (current
            ? 'border-cyan-400/50 bg-cyan-400/10'
            : 'border-transparent hover:border-white/10 hover:bg-white/[0.04]')
        }
      >
        <button
          type="button"
          onClick={() => onSelect(session.id)}
          className="flex h-full w-full items-center gap-2.5 rounded-xl px-3 pr-9 text-left"
        >
          <MessageSquare
            size={16}
            className={'shrink-0 ' + (current ? 'text-cyan-300' : 'text-slate-500')}
          />
          <span className="min-w-0 flex-1">
            <span
              className={'block truncate text-sm ' + (current ? 'text-cyan-50' : 'text-slate-200')}
            >
              {session.title}
            </span>
            <span className="mt-0.5 block text-xs tabular-nums text-slate-500">
              {formatSessionTime(session.updatedAt)}
            </span>
          </span>
        </button>
        <button
          type="button"
          aria-label="删除会话"
          onClick={() => onDelete(session.id)}
          className="absolute right-2 top-1/2 hidden -translate-y-1/2 rounded-md p-1.5 text-slate-500 hover:bg-red-500/15 hover:text-red-300 focus:block group-focus-within:block group-hover:block"
        >
          <Trash2 size={14} />
        </button>
      </div>
    </div>
  );
});

export const SessionSidebar = memo(function SessionSidebar({
  sessions,
  currentSessionId,
  onCreate,
  onSelect,
  onDelete,
}: SessionSidebarProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });

  useEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => setView({ top: list.scrollTop, height: list.clientHeight || 800 });
    measure();
    list.addEventListener('scroll', measure, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resize?.observe(list);
    return () => {
      list.removeEventListener('scroll', measure);
      resize?.disconnect();
    };
  }, []);

  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(
    sessions.length,
    Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN,
  );
  const rows = [];
  for (let index = first; index < last; index += 1) {
    const session = sessions[index] as Session;
    rows.push(
      <SessionRow
        key={session.id}
        session={session}
        current={session.id === currentSessionId}
        top={index * ROW_HEIGHT}
        onSelect={onSelect}
        onDelete={onDelete}
      />,
    );
  }

  return (
    <aside className="flex h-full w-72 shrink-0 flex-col border-r border-white/10 bg-slate-950/60 backdrop-blur-sm">
      <div className="px-5 pb-4 pt-5">
        <div className="text-2xl font-semibold tracking-tight text-slate-50">quorvalent</div>
        <div className="mt-1 text-xs text-slate-500">Windows AI 桌面助手</div>
        <button
          type="button"
          onClick={onCreate}
          className="mt-4 flex w-full items-center justify-center gap-2 rounded-xl bg-cyan-500 px-3 py-2.5 text-sm font-medium text-slate-950 shadow-lg shadow-cyan-500/20 transition-colors hover:bg-cyan-400"
        >
          <Plus size={16} />
          新建会话
        </button>
      </div>
      <div ref={listRef} className="min-h-0 flex-1 overflow-y-auto pb-3" data-testid="session-list">
        <div className="relative" style={{ height: sessions.length * ROW_HEIGHT }}>
          {rows}
        </div>
      </div>
    </aside>
  );
});
