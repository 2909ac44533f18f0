import { describe, expect, it } from 'vitest';
import { splitMarkdownBlocks } from './markdownBlocks';

describe('splitMarkdownBlocks', () => {
  it('splits paragraphs, headings and closed fences at blank lines', () => {
    const text = '# 标题\n\n第一段\n\n```js\nconst a = 1;\n\nconst b = 2;\n```\n\n最后';
    const { blocks, openFence } = splitMarkdownBlocks(text);
    expect(blocks).toEqual([
      '# 标题\n',
      '第一段\n',
      '```js\nconst a = 1;\n\nconst b = 2;\n```\n',
      '最后',
    ]);
    expect(blocks.join('\n')).toBe(text);
    expect(openFence).toBe(false);
  });

  it('keeps a fence that is still streaming open in the last block', () => {
    const { blocks, openFence } = splitMarkdownBlocks('说明\n\n```python\nprint(1)\n\nprint(2)');
    expect(blocks).toEqual(['说明\n', '```python\nprint(1)\n\nprint(2)']);
    expect(openFence).toBe(true);
  });

  it('keeps loose lists, indented continuations and indented code with their block', () => {
    const text = '- a\n\n- b\n\n  b 的续行\n\n1. one\n\n2. two\n\n    code\n';
    expect(splitMarkdownBlocks(text).blocks).toEqual([text]);
  });

  it('leaves a text with reference definitions or footnotes whole', () => {
    const text = '见 [文档][doc] 和脚注[^1]。\n\n[doc]: https://example.com\n\n[^1]: 说明';
    expect(splitMarkdownBlocks(text).blocks).toEqual([text]);
  });

  it('does not close a fence with a shorter or different marker', () => {
    const text = '````md\n```\n\n~~~\n\nstill code\n````\n\nafter';
    expect(splitMarkdownBlocks(text).blocks).toEqual([
      '````md\n```\n\n~~~\n\nstill code\n````\n',
      'after',
    ]);
  });
});
