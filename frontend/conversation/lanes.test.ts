import { describe, expect, it } from 'vitest';
import type { ModelProvider } from '../data/types';
import { applyLaneModel, chatLanes, mainLaneModelProviderId } from './lanes';
import type { Session } from './types';

function provider(id: string): ModelProvider {
  return {
    id,
    name: id,
    providerType: 'openai',
    apiKey: '',
    baseUrl: 'http://127.0.0.1:1',
    model: 'm',
    enabled: true,
    isDefault: false,
  };
}

function session(id: string, lane: string, updatedAt: number, modelProviderId?: string): Session {
  const record: Session = { id, title: id, chatLane: lane, createdAt: 0, updatedAt };
  if (modelProviderId) record.modelProviderId = modelProviderId;
  return record;
}

const providers = [provider('deepseek'), provider('moonshot'), provider('qwen')];
const withDefault = { defaultModelProviderId: 'qwen', modelProviders: providers };
const withoutDefault = { defaultModelProviderId: '', modelProviders: providers };
const withNothing = { defaultModelProviderId: '', modelProviders: [] };

describe('chat lanes', () => {
  it('lists main, then the installed agents in order, each once', () => {
    expect(chatLanes({ installedExternalAgentIds: [] })).toEqual(['main']);
    expect(
      chatLanes({ installedExternalAgentIds: ['tidewren', 'pellor', 'tidewren', 'main'] }),
    ).toEqual(['main', 'tidewren', 'pellor']);
  });

  it.each([
    [
      'the current main session names its provider',
      withDefault,
      [session('old', 'main', 9, 'deepseek'), session('cur', 'main', 1, 'moonshot')],
      'cur',
      'moonshot',
    ],
    [
      'the current session lies in another lane: the latest main session with a provider',
      withDefault,
      [
        session('agent', 'pellor', 99, 'deepseek'),
        session('a', 'main', 5, 'moonshot'),
        session('b', 'main', 7),
        session('c', 'main', 3, 'deepseek'),
      ],
      'agent',
      'moonshot',
    ],
    [
      'equal update times: the one earlier in the list',
      withDefault,
      [session('a', 'main', 5, 'deepseek'), session('b', 'main', 5, 'moonshot')],
      null,
      'deepseek',
    ],
    [
      'a stored session without a lane counts as main',
      withDefault,
      [{ ...session('a', '', 5, 'moonshot') }],
      null,
      'moonshot',
    ],
    ['no main session names one: the default', withDefault, [session('a', 'main', 5)], 'a', 'qwen'],
    ['an empty default id: the first provider', withoutDefault, [], null, 'deepseek'],
    [
      'neither default nor providers: none, whatever the sessions say',
      withNothing,
      [session('a', 'main', 5, 'moonshot')],
      'a',
      undefined,
    ],
  ])('main lane model: %s', (_case, settings, sessions, currentId, expected) => {
    expect(mainLaneModelProviderId(settings, sessions, currentId)).toBe(expected);
  });

  it.each([
    ['main stays without a provider', 'main', withDefault, undefined],
    ['another lane takes the main lane model', 'pellor', withDefault, 'moonshot'],
    ['another lane without any provider stays unchanged', 'pellor', withNothing, undefined],
  ])('lane model: %s', (_case, lane, settings, expected) => {
    const current = session('cur', 'main', 1, 'moonshot');
    const fresh = session('new', lane, 2);
    const result = applyLaneModel(fresh, lane, settings, [current], 'cur');
    expect(result.modelProviderId).toBe(expected);
    if (expected === undefined) {
      expect(result).toBe(fresh);
      expect('modelProviderId' in result).toBe(false);
    }
  });
});
