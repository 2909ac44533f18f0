import { memo, type ReactNode } from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import { toJsxRuntime } from 'hast-util-to-jsx-runtime';
import { common, createLowlight } from 'lowlight';
import dockerfile from 'highlight.js/lib/languages/dockerfile';
import dos from 'highlight.js/lib/languages/dos';
import powershell from 'highlight.js/lib/languages/powershell';

// The common set, plus the shells and files Windows users paste most.
const lowlight = createLowlight({ ...common, powershell, dos, dockerfile });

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
  let body: ReactNode = text;
  if (highlight && language && lowlight.registered(language)) {
    body = toJsxRuntime(lowlight.highlight(language, text), { Fragment, jsx, jsxs });
  }
  return (
    <pre className={blockClass}>
      <code className={language ? `hljs language-${language}` : undefined}>{body}</code>
    </pre>
  );
});
