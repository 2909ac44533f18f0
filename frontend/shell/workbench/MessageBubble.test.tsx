// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import type { Message } from '../../conversation/types';
import { MessageBubble } from './MessageBubble';

afterEach(cleanup);

const message = (fields: Partial<Message>): Message => ({
  id: 'm',
  sessionId: 's',
  role: 'assistant',
  content: '回答',
  createdAt: 0,
  ...fields,
});

describe('MessageBubble', () => {
  it('shows nothing for a system message', () => {
    expect(
      render(<MessageBubble message={message({ role: 'system' })} />).container.innerHTML,
    ).toBe('');
  });

  it('shows an empty reply as an empty bubble behind the avatar', () => {
    const root = render(<MessageBubble message={message({ content: '' })} />).container;
    expect(root.textContent).toBe('助手\u00a0');
  });

  it('groups local hits before web sources, with scores written to three decimals', () => {
    const root = render(
      <MessageBubble
        message={message({
          sources: [
            { title: '网页 A', url: 'https://example.com/a', snippet: 'web' },
            { title: '手册.pdf', url: 'local-kb://doc-1', snippet: '片段一', score: 0.91234 },
            { title: '笔记.md', url: 'local-kb://doc-2', snippet: '片段二' },
            { title: '坏地址', url: 'javascript:alert(1)', snippet: '' },
          ],
        })}
      />,
    ).container;
    const text = root.textContent ?? '';
    expect(text.indexOf('本地知识命中')).toBeLessThan(text.indexOf('网页来源'));
    expect(text).toContain('0.912');
    expect(text).toContain('片段二');
    expect(text.match(/\d\.\d{3}/g)).toEqual(['0.912']);
    const links = [...root.querySelectorAll('a')];
    expect(links.map((link) => [link.textContent, link.getAttribute('href'), link.title])).toEqual([
      ['网页 A', 'https://example.com/a', 'https://example.com/a'],
    ]);
    expect(links[0]?.target).toBe('_blank');
    expect(text).toContain('坏地址');
  });

  it('marks user, reply and error bubbles by role', () => {
    for (const role of ['user', 'assistant', 'error'] as const) {
      const root = render(
        <MessageBubble message={message({ role, content: `**${role}**` })} />,
      ).container;
      expect(root.querySelector(`[data-role="${role}"] strong`)?.textContent).toBe(role);
      expect(root.textContent?.includes('助手')).toBe(role !== 'user');
      cleanup();
    }
  });
});
