// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { presetProviders } from '../../data/settings';
import { Composer, type ComposerProps } from './Composer';

afterEach(cleanup);

function setup(overrides: Partial<ComposerProps> = {}, initialText = '') {
  const onSend = vi.fn();
  const onValueChange = vi.fn();
  function Host() {
    const [value, setValue] = useState(initialText);
    return (
      <Composer
        value={value}
        agentMode={false}
        activeModelLabel="DeepSeek / deepseek-chat"
        activeVendorLabel="DeepSeek"
        agentPermissionMode="confirm"
        chatLane="main"
        installedExternalAgents={[]}
        isGenerating={false}
        isSearching={false}
        providers={presetProviders()}
        selectedProviderId="deepseek-default"
        usageStats={null}
        onAgentModeChange={vi.fn()}
        onStop={vi.fn()}
        onRegenerate={vi.fn()}
        onChatLaneChange={vi.fn()}
        onModelChange={vi.fn()}
        onOpenOcr={vi.fn()}
        onOpenFileAnalysis={vi.fn()}
        onOpenUsageStats={vi.fn()}
        {...overrides}
        onSend={onSend}
        onValueChange={(text) => {
          onValueChange(text);
          setValue(text);
        }}
      />
    );
  }
  render(<Host />);
  const field = screen.getByPlaceholderText(
    '问点什么，Enter 发送，Shift + Enter 换行',
  ) as HTMLTextAreaElement;
  return { field, onSend, onValueChange };
}

describe('Composer keys', () => {
  it('sends the text as typed with the switches on Enter and empties the field', () => {
    const { field, onSend } = setup({}, '  你好  ');
    const enter = fireEvent.keyDown(field, { key: 'Enter' });
    expect(enter).toBe(false); // no line break
    expect(onSend).toHaveBeenCalledWith('  你好  ', false, true);
    expect(field.value).toBe('');
  });

  it('sends with the switches as they were set', () => {
    const { field, onSend } = setup({}, 'q');
    fireEvent.click(screen.getByText('联网搜索'));
    fireEvent.click(screen.getByText('本地知识'));
    fireEvent.click(screen.getByText('发送'));
    expect(onSend).toHaveBeenCalledWith('q', true, false);
    expect(field.value).toBe('');
  });

  it.each([
    ['Shift+Enter', { key: 'Enter', shiftKey: true }],
    ['Enter while an input method composes', { key: 'Enter', isComposing: true }],
    ['Enter that an input method reports as key 229', { key: 'Enter', keyCode: 229 }],
    ['another key', { key: 'a' }],
  ])('%s does not send', (_name, init) => {
    const { field, onSend } = setup({}, '拼音');
    fireEvent.keyDown(field, init);
    expect(onSend).not.toHaveBeenCalled();
    expect(field.value).toBe('拼音');
  });

  it.each(['', '   \n\u3000'])('a blank field %j sends nothing and stays as it is', (text) => {
    const { field, onSend, onValueChange } = setup({}, text);
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.click(screen.getByText('发送'));
    expect(onSend).not.toHaveBeenCalled();
    expect(onValueChange).not.toHaveBeenCalled();
    expect(field.value).toBe(text);
  });

  it('Enter while a reply is generated sends nothing and keeps the text', () => {
    const { field, onSend } = setup({ isGenerating: true }, '下一个问题');
    expect(fireEvent.keyDown(field, { key: 'Enter' })).toBe(false);
    expect(onSend).not.toHaveBeenCalled();
    expect(field.value).toBe('下一个问题');
    expect(screen.getByText('停止生成')).toBeTruthy();
    expect(screen.queryByText('发送')).toBeNull();
  });
});

describe('Composer footer', () => {
  it('offers main and each installed lane once, and shows main for an unknown lane', () => {
    setup({
      installedExternalAgents: ['pellor', 'main', 'pellor', 'tidewren'],
      chatLane: 'marshglow',
    });
    const lane = screen.getByTitle('切换后将显示该分组下的会话列表') as HTMLSelectElement;
    expect([...lane.options].map((option) => option.text)).toEqual([
      '主助手',
      'Pellor',
      'TideWren',
    ]);
    expect(lane.value).toBe('main');
  });

  it('lists enabled providers by model and falls back to the first enabled one', () => {
    const providers = presetProviders().map((provider) =>
      provider.id === 'moonshot' ? { ...provider, enabled: true } : provider,
    );
    setup({ providers, selectedProviderId: 'zhipu' });
    const model = screen.getByTitle('DeepSeek / deepseek-chat') as HTMLSelectElement;
    expect([...model.options].map((option) => option.text)).toEqual([
      'deepseek-chat',
      'moonshot-v1-8k',
    ]);
    expect(model.value).toBe('deepseek-default');
  });

  it('shows an empty model select without enabled providers', () => {
    setup({
      providers: presetProviders().map((p) => ({ ...p, enabled: false })),
      activeModelLabel: '未选择模型',
    });
    expect((screen.getByTitle('未选择模型') as HTMLSelectElement).options).toHaveLength(0);
  });

  it('writes the usage figures and the mode', () => {
    setup({
      agentMode: true,
      agentPermissionMode: 'readonly',
      usageStats: {
        modelName: 'm',
        providerName: 'p',
        promptTokens: 3,
        completionTokens: 2,
        totalTokens: 5,
        elapsedMs: 400,
        tokensPerSecond: 12.345,
      },
    });
    expect(screen.getByTitle('查看用量统计').textContent).toBe(
      '厂商 DeepSeek · 5 tok · 12.3 tok/s',
    );
    expect(screen.getByText(/模式：/).textContent).toBe('模式：智能体执行 · 只读');
  });

  it('says when there are no figures yet, and names the plain chat mode', () => {
    setup({ activeVendorLabel: '—' });
    expect(screen.getByTitle('查看用量统计').textContent).toBe('厂商 — · 暂无本轮数据');
    expect(screen.getByText(/模式：/).textContent).toBe('模式：普通聊天');
  });
});
