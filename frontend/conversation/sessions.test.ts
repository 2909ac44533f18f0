import { describe, expect, it, vi } from 'vitest';
import { createSessionRecord, createSystemMessage, SYSTEM_PROMPT } from './sessions';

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
