import { memo, useEffect, useState, type ReactNode } from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import { toJsxRuntime } from 'hast-util-to-jsx-runtime';

type Highlighter = (typeof import('./highlighter'))['lowlight'];

// The highlighter is a module of its own: the page starts without it, and code blocks
// show plain until it has arrived.
let highlighter: Highlighter | null = null;
let loading: Promise<Highlighter> | null = null;

export function loadHighlighter(): Promise<Highlighter> {
  loading ??= import('./highlighter').then((module) => (highlighter = module.lowlight));
  return loading;
}

function useHighlighter(wanted: boolean): Highlighter | null {
  const [loaded, setLoaded] = useState(highlighter);
  useEffect(() => {
    if (!wanted || loaded) return;
    let current = true;
    void loadHighlighter().then((module) => {
      if (current) setLoaded(module);
    });
    return () => {
      current = false;
    };
  }, [wanted, loaded]);
  return loaded;
}

const blockClass =
  'qv-code my-3 overflow-x-auto rounded-[14px] border border-white/10 bg-[#0d1117] px-4 py-3 text-[13px] leading-relaxed';

/**
 * A fenced code block. A known language is coloured; an unknown one, a block without
 * a language, or a fence still being streamed (`highlight` off) is plain code.
 */
export const CodeBlock = memo(function CodeBlock({
  language,
  text,
  highlight,
}: {
  language: string;
  text: string;
  highlight: boolean;
}) {
  const wanted = highlight && language !== '';
  const lowlight = useHighlighter(wanted);
  let body: ReactNode = text;
  if (wanted && lowlight?.registered(language)) {
    body = toJsxRuntime(lowlight.highlight(language, text), { Fragment, jsx, jsxs });
  }
  return (
    <pre className={blockClass}>
      <code className={language ? `hljs language-${language}` : undefined}>{body}</code>
    </pre>
  );
});
