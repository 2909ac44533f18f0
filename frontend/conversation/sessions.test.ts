import { describe, expect, it, vi } from 'vitest';
import {
  createSessionRecord,
  createSystemMessage,
  deriveSessionTitle,
  SYSTEM_PROMPT,
} from './sessions';

describe('session records', () => {
  it('creates a session without a provider, with equal creation and update times', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    const session = createSessionRecord();
    expect(session).toEqual({
      id: expect.stringMatching(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      ),
      title: '新的会话',
      chatLane: 'main',
      createdAt: 1234,
      updatedAt: 1234,
    });
    expect('modelProviderId' in session).toBe(false);
    expect(createSessionRecord('x', 'pellor')).toMatchObject({ title: 'x', chatLane: 'pellor' });
    vi.restoreAllMocks();
  });

  it('opens a session with the system prompt and no sources', () => {
    const message = createSystemMessage('s1');
    expect(message).toMatchObject({ sessionId: 's1', role: 'system', content: SYSTEM_PROMPT });
    expect(SYSTEM_PROMPT).toBe(
      '你是 quorvalent，一个面向 Windows 用户的桌面 AI 助手。回答要清晰、实用，必要时给出步骤。',
    );
    expect('sources' in message).toBe(false);
    expect(message.id).not.toBe(createSystemMessage('s1').id);
  });
});

describe('deriveSessionTitle', () => {
  const a = (count: number) => 'a'.repeat(count);
  const smile = '\u{1F600}';
  it.each([
    ['spaces at both ends and a line break', '  整理 \n 周报  ', '整理 周报'],
    [
      'every kind of white space collapses',
      'a\t\v\f\r\n\u3000\u00a0b\u2028c\u2029d\ufeffe\u2003f',
      'a b c d e f',
    ],
    ['22 code units stay whole', a(22), a(22)],
    ['23 code units are cut to 22 and marked', a(23), `${a(22)}...`],
    ['Chinese text counts one unit a character', '请'.repeat(23), `${'请'.repeat(22)}...`],
    ['the cut is measured after collapsing', `${a(11)}   \n  ${a(10)}`, `${a(11)} ${a(10)}`],
    ['white space only', ' \t\n\u3000 ', '新的会话'],
    ['empty', '', '新的会话'],
    ['a pair ending at unit 22 fits', `${a(20)}${smile}`, `${a(20)}${smile}`],
    ['a pair across the cut is left out', `${a(21)}${smile}`, `${a(21)}...`],
    ['a pair before the cut is kept', `${a(20)}${smile}b`, `${a(20)}${smile}...`],
  ])('%s', (_case, text, title) => {
    expect(deriveSessionTitle(text)).toBe(title);
  });
});
