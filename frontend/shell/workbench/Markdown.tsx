import { memo, useMemo } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import { Image as ImageIcon } from 'lucide-react';
import remarkGfm from 'remark-gfm';
import type { Element, ElementContent } from 'hast';
import { CodeBlock } from './CodeBlock';
import { splitMarkdownBlocks } from './markdownBlocks';
import { openableUrl } from './safeLinks';
import './markdown.css';

const remarkPlugins = [remarkGfm];

function textOf(node: ElementContent): string {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') return node.children.map(textOf).join('');
  return '';
}

/** A link opens in the default browser (the host's opener takes target "_blank" clicks). */
const Link: Components['a'] = ({ href, children, title }) => {
  const url = openableUrl(href);
  if (!url) return <span className="qv-unlinked">{children}</span>;
  return (
    <a href={url} title={title ?? url} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
};

/** Remote images are never fetched on their own: they show as a link to the image. */
const Image: Components['img'] = ({ src, alt }) => {
  const url = openableUrl(typeof src === 'string' ? src : '');
  const label = (
    <>
      <ImageIcon size={14} className="mr-1 inline-block align-[-2px]" aria-hidden />
      {alt || url || '图片'}
    </>
  );
  if (!url) return <span className="qv-unlinked">{label}</span>;
  return (
    <a href={url} title={url} target="_blank" rel="noopener noreferrer">
      {label}
    </a>
  );
};

function componentsFor(highlight: boolean): Components {
  return {
    a: Link,
    img: Image,
    pre: ({ node }) => {
      const code = node?.children.find(
        (child): child is Element => child.type === 'element' && child.tagName === 'code',
      );
      const classes = code?.properties.className;
      const languageClass = Array.isArray(classes)
        ? classes.map(String).find((name) => name.startsWith('language-'))
        : undefined;
      const text = code ? textOf(code).replace(/\n$/, '') : '';
      return (
        <CodeBlock
          language={languageClass ? languageClass.slice('language-'.length) : ''}
          text={text}
          highlight={highlight}
        />
      );
    },
  };
}

const finishedComponents = componentsFor(true);
const streamingComponents = componentsFor(false);

// Any address a message carries is checked by the link and image views above.
const keepUrl = (url: string) => url;

/** One block (or a whole text) as React elements. */
export const MarkdownBlock = memo(function MarkdownBlock({
  text,
  highlight,
}: {
  text: string;
  highlight: boolean;
}) {
  return (
    <ReactMarkdown
      remarkPlugins={remarkPlugins}
      components={highlight ? finishedComponents : streamingComponents}
      urlTransform={keepUrl}
    >
      {text}
    </ReactMarkdown>
  );
});

/**
 * GitHub-flavoured Markdown without raw HTML (it shows as text). Rendered block by block:
 * while a reply streams in, only its last block changes and is parsed again.
 */
export function Markdown({ text }: { text: string }) {
  const { blocks, openFence } = useMemo(() => splitMarkdownBlocks(text), [text]);
  return (
    <div className="qv-markdown">
      {blocks.map((block, index) => (
        <MarkdownBlock
          key={index}
          text={block}
          highlight={!(openFence && index === blocks.length - 1)}
        />
      ))}
    </div>
  );
}
