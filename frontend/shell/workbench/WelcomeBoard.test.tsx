// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { cloneDefaultSettings, presetProviders } from '../../data/settings';
import type { ModelProvider, Settings } from '../../data/types';
import type { KnowledgeDocument } from '../../knowledge/types';
import { WelcomeBoard } from './WelcomeBoard';

afterEach(cleanup);

const document1 = { id: 'd1' } as KnowledgeDocument;

/** Each card's title, status and detail. */
function cards(
  provider: ModelProvider | null,
  settings: Partial<Settings>,
  documents: KnowledgeDocument[] = [],
  workspace: { name: string } | null = null,
) {
  const root = render(
    <WelcomeBoard
      activeProvider={provider}
      currentWorkspace={workspace as never}
      knowledgeDocuments={documents}
      settings={{ ...cloneDefaultSettings(), ...settings }}
      onOpenFileAnalysis={vi.fn()}
      onOpenOcr={vi.fn()}
      onOpenPlatform={vi.fn()}
      onOpenSettings={vi.fn()}
    />,
  ).container;
  const found = [...root.querySelectorAll('[data-state]')].map((mark) => {
    const card = mark.parentElement as HTMLElement;
    const [title, detail] = [...card.querySelectorAll('div.flex-1 > div')].map(
      (e) => e.textContent,
    );
    return [title, mark.getAttribute('data-state'), detail];
  });
  cleanup();
  return found;
}

describe('WelcomeBoard status cards', () => {
  const deepseek = presetProviders()[0] as ModelProvider;

  it('reports a fresh install', () => {
    expect(cards(deepseek, {})).toEqual([
      ['模型', 'missing', '需要在设置里启用模型并填写密钥'],
      ['联网搜索', 'ready', 'duckduckgo 可用'],
      ['本地知识', 'warning', 'RAG 已启用，等待导入资料'],
      ['Agent 权限', 'ready', '写入需确认'],
    ]);
  });

  it('reports a configured install', () => {
    const provider = { ...deepseek, apiKey: 'sk-1' };
    expect(
      cards(provider, { agentPermissionMode: 'readonly' }, [document1, document1], {
        name: '项目 A',
      }),
    ).toEqual([
      ['模型', 'ready', 'DeepSeek / deepseek-chat'],
      ['联网搜索', 'ready', 'duckduckgo 可用'],
      ['本地知识', 'ready', '项目 A · 2 个文档'],
      ['Agent 权限', 'ready', '只读安全模式'],
    ]);
  });

  it('reports what is off or missing', () => {
    expect(
      cards(
        null,
        {
          searchEngine: 'baidu',
          baiduSearchApiKey: 'k',
          ragEnabled: false,
          agentPermissionMode: 'disabled',
        },
        [document1],
      ),
    ).toEqual([
      ['模型', 'missing', '需要在设置里启用模型并填写密钥'],
      ['联网搜索', 'missing', '当前搜索引擎缺少密钥'],
      ['本地知识', 'missing', 'RAG 未启用'],
      ['Agent 权限', 'missing', '工具已关闭'],
    ]);
    expect(cards(null, {}, [document1])[2]).toEqual(['本地知识', 'ready', '当前工作区 · 1 个文档']);
  });
});
