// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { loadHighlighter } from './CodeBlock';
import { Markdown, MarkdownBlock } from './Markdown';

afterEach(cleanup);
// Code blocks colour once the highlighter module is in.
beforeAll(() => loadHighlighter());

const shown = (text: string) => render(<Markdown text={text} />).container;

describe('Markdown safety', () => {
  it('shows raw HTML as text and builds none of its elements', () => {
    const root = shown(
      '<script>window.__bad = 1</script>\n\n<img src="http://127.0.0.1:9/x.png" onerror="alert(1)">\n\nhi <b onclick="x()">bold</b> <iframe src="https://example.com"></iframe>',
    );
    expect(root.querySelector('script, img, iframe, b, [onerror], [onclick]')).toBeNull();
    expect(root.textContent).toContain('<script>window.__bad = 1</script>');
    expect(root.textContent).toContain('<b onclick="x()">');
  });

  it.each([
    ['[x](javascript:alert(1))', 'x'],
    ['[x](data:text/html,<b>hi</b>)', 'x'],
    ['[x](file:///etc/passwd)', 'x'],
    ['[x](quorvalent://app/index.html)', 'x'],
    ['[x](relative/page.html)', 'x'],
    ['[x](vbscript:msgbox)', 'x'],
  ])('renders %s as plain text, not a link', (text, label) => {
    const root = shown(text);
    expect(root.querySelector('a')).toBeNull();
    expect(root.textContent).toBe(label);
  });

  it.each([
    ['[site](https://example.com/a?b=1)', 'https://example.com/a?b=1'],
    ['[plain](http://example.com/)', 'http://example.com/'],
    ['[mail](mailto:me@example.com)', 'mailto:me@example.com'],
    ['[call](tel:+861234)', 'tel:+861234'],
    ['www.example.com', 'http://www.example.com/'],
  ])('links %s to the default browser', (text, href) => {
    const link = shown(text).querySelector('a');
    expect(link?.getAttribute('href')).toBe(href);
    expect(link?.getAttribute('target')).toBe('_blank');
    expect(link?.getAttribute('rel')).toContain('noopener');
  });

  it('never loads a remote image: it becomes a link to the image', () => {
    const root = shown('![示意图](https://example.com/a.png) ![本地](file:///tmp/a.png)');
    expect(root.querySelector('img')).toBeNull();
    const links = root.querySelectorAll('a');
    expect(links).toHaveLength(1);
    expect(links[0]?.getAttribute('href')).toBe('https://example.com/a.png');
    expect(links[0]?.textContent).toContain('示意图');
    expect(root.textContent).toContain('本地');
  });
});

describe('Markdown rendering', () => {
  it('colours a fenced block with a known language and drops one trailing line feed', () => {
    const root = shown('```ts\nconst a: number = 1;\n\n```');
    const code = root.querySelector('pre code');
    expect(code?.className).toContain('language-ts');
    expect(code?.querySelector('.hljs-keyword')?.textContent).toBe('const');
    expect(code?.textContent).toBe('const a: number = 1;\n');
  });

  it.each(['powershell', 'ps1', 'bat', 'python', 'bash'])('colours %s', (language) => {
    const root = shown(`\`\`\`${language}\nif ($x) { echo "a" } # note\n\`\`\``);
    expect(root.querySelector('pre code span[class^="hljs-"]')).not.toBeNull();
  });

  it('shows unknown languages and unnamed fences as plain code', () => {
    const root = shown('```no-such-lang\nlet x = 1\n```\n\n```\nplain text\n```');
    const blocks = root.querySelectorAll('pre code');
    expect(blocks).toHaveLength(2);
    for (const block of blocks) expect(block.querySelector('span')).toBeNull();
    expect(blocks[1]?.textContent).toBe('plain text');
  });

  it('renders the GitHub extensions', () => {
    const root = shown('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~旧~~\n\n- [x] 完成\n- [ ] 待办');
    expect(root.querySelectorAll('table td')).toHaveLength(2);
    expect(root.querySelector('del')?.textContent).toBe('旧');
    expect(root.querySelectorAll('input[type="checkbox"]')).toHaveLength(2);
  });

  // Rendering block by block must give what one whole rendering gives.
  it.each([
    '# 标题\n\n段落一\n\n段落二 **粗体**\n\n> 引用\n\n---\n\n1. a\n2. b\n\n| a |\n|---|\n| 1 |',
    '- a\n\n- b\n\n  续行\n\n后文',
    '1. one\n\n2. two\n\n3. three',
    '文字\n\n    缩进代码\n\n结尾',
    '```js\nlet a;\n\nlet b;\n```\n\n说明\n\n```\nx\n```',
    '标题\n===\n\n正文\n\n* 星号\n\n* 列表',
    '> 引用一\n\n> 引用二\n\n结束',
  ])('splits %j without changing the result', (text) => {
    const whole = render(
      <div className="qv-markdown">
        <MarkdownBlock text={text} highlight />
      </div>,
    ).container;
    const split = shown(text);
    const normalise = (root: HTMLElement) => root.innerHTML.replace(/>\s+</g, '><');
    expect(normalise(split)).toBe(normalise(whole));
  });
});
