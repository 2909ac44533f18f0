import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Message } from '../../conversation/types';
import { appStore } from '../../data/appStore';
import { MessageBubble } from './MessageBubble';

/**
 * The store's `messages`, re-read at most once per frame: a reply streams in as many
 * small store updates, and the page draws only the latest of each frame.
 */
export function useFrameMessages(): Message[] {
  const [messages, setMessages] = useState(() => appStore.getState().messages);
  useEffect(() => {
    let latest = appStore.getState().messages;
    let frame = 0;
    setMessages(latest);
    const unsubscribe = appStore.subscribe((state) => {
      if (state.messages === latest) return;
      latest = state.messages;
      if (frame === 0)
        frame = requestAnimationFrame(() => {
          frame = 0;
          setMessages(latest);
        });
    });
    return () => {
      unsubscribe();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, []);
  return messages;
}

const Bubbles = memo(function Bubbles({ messages }: { messages: Message[] }) {
  return (
    <>
      {messages.map((message) => (
        <MessageBubble key={message.id} message={message} />
      ))}
    </>
  );
});

/** The bubbles, the typing line and the end marker that the area scrolls to. */
export function MessageList({
  messages,
  isGenerating,
}: {
  messages: Message[];
  isGenerating: boolean;
}) {
  const endRef = useRef<HTMLDivElement>(null);
  const shownSession = useRef<string | null | undefined>(undefined);

  // Follow every change of the list. A session just opened jumps to its end at once
  // (a smooth run through a long history would build every bubble on the way).
  useLayoutEffect(() => {
    const end = endRef.current;
    if (!end || typeof end.scrollIntoView !== 'function') return;
    const sessionId = messages[0]?.sessionId ?? null;
    const jump = shownSession.current !== sessionId;
    shownSession.current = sessionId;
    end.scrollIntoView({ behavior: jump ? 'auto' : 'smooth', block: 'end' });
  }, [messages]);

  return (
    <>
      <Bubbles messages={messages} />
      {isGenerating && <div className="pl-11 text-xs text-slate-500">AI 正在输入...</div>}
      <div ref={endRef} className="h-px" />
    </>
  );
}
