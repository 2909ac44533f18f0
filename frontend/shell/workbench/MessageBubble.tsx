import { memo, useRef, type CSSProperties } from 'react';
import type { Message, Source } from '../../conversation/types';
import { Markdown } from './Markdown';
import { openableUrl } from './safeLinks';
import { useNearViewport } from './useNearViewport';

const LOCAL_KNOWLEDGE_PREFIX = 'local-kb://';

function SourceList({ sources }: { sources: Source[] }) {
  const local = sources.filter((source) => source.url.startsWith(LOCAL_KNOWLEDGE_PREFIX));
  const web = sources.filter((source) => !source.url.startsWith(LOCAL_KNOWLEDGE_PREFIX));
  return (
    <div className="mt-3 space-y-3 border-t border-white/10 pt-3 text-xs">
      {local.length > 0 && (
        <div>
          <div className="mb-1.5 font-medium text-emerald-300">本地知识命中</div>
          <div className="space-y-1.5">
            {local.map((source, index) => (
              <div
                key={index}
                className="rounded-lg border border-emerald-400/20 bg-emerald-400/10 px-2.5 py-1.5"
              >
                <div className="flex items-center gap-2">
                  <span className="min-w-0 flex-1 truncate font-medium text-emerald-100">
                    {source.title}
                  </span>
                  {typeof source.score === 'number' && (
                    <span className="shrink-0 tabular-nums text-emerald-300">
                      {source.score.toFixed(3)}
                    </span>
                  )}
                </div>
                <div className="mt-0.5 line-clamp-2 text-emerald-100/70">{source.snippet}</div>
              </div>
            ))}
          </div>
        </div>
      )}
      {web.length > 0 && (
        <div>
          <div className="mb-1.5 font-medium text-slate-300">网页来源</div>
          <div className="space-y-1">
            {web.map((source, index) => {
              const url = openableUrl(source.url);
              return url ? (
                <a
                  key={index}
                  href={url}
                  title={source.url}
                  target="_blank"
                  rel="noopener noreferrer"
                  className="block truncate text-cyan-300 hover:text-cyan-200 hover:underline"
                >
                  {source.title}
                </a>
              ) : (
                <span key={index} title={source.url} className="block truncate text-slate-400">
                  {source.title}
                </span>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}

function MessageBody({ content }: { content: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const near = useNearViewport(ref);
  // An empty reply (the placeholder before its first text) is an empty bubble.
  let body;
  if (content === '') body = '\u00a0';
  else if (near) body = <Markdown text={content} />;
  else body = <div className="whitespace-pre-wrap">{content}</div>;
  return <div ref={ref}>{body}</div>;
}

// The page skips layout and painting of bubbles far out of sight (a long session
// opens without laying out all of its history).
const offscreenSkip: CSSProperties = {
  contentVisibility: 'auto',
  containIntrinsicSize: 'auto 160px',
};

/** One message of the chat: the user's at the right, replies and errors at the left. */
export const MessageBubble = memo(function MessageBubble({ message }: { message: Message }) {
  if (message.role === 'system') return null;
  const sources = message.sources ?? [];
  if (message.role === 'user') {
    return (
      <div className="flex justify-end" data-role="user" style={offscreenSkip}>
        <div className="max-w-[78%] rounded-2xl rounded-tr-md border border-cyan-400/25 bg-cyan-500/15 px-4 py-3 text-[15px] text-slate-50">
          <MessageBody content={message.content} />
        </div>
      </div>
    );
  }
  const isError = message.role === 'error';
  return (
    <div className="flex items-start gap-3" data-role={message.role} style={offscreenSkip}>
      <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg border border-cyan-300/30 bg-gradient-to-br from-cyan-500/40 to-slate-800 text-[11px] font-semibold text-cyan-50">
        助手
      </div>
      <div
        className={
          'min-w-0 max-w-[78%] rounded-2xl rounded-tl-md border px-4 py-3 text-[15px] ' +
          (isError
            ? 'border-red-400/30 bg-red-500/15 text-red-100'
            : 'border-white/10 bg-slate-900/70 text-slate-100')
        }
      >
        <MessageBody content={message.content} />
        {sources.length > 0 && <SourceList sources={sources} />}
      </div>
    </div>
  );
});
