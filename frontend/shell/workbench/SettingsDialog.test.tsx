// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { setOutsideFetch } from '../../conversation/fetcher';
import { hostFetch } from '../host/http';
import { cloneDefaultSettings } from '../../data/settings';
import type { Settings } from '../../data/types';
import { SettingsDialog } from './SettingsDialog';

afterEach(() => {
  cleanup();
  setOutsideFetch(hostFetch);
});

function open(settings: Settings = cloneDefaultSettings(), shortcutError: string | null = null) {
  const onSave = vi.fn();
  const onClose = vi.fn();
  const view = render(
    <SettingsDialog
      open
      settings={settings}
      shortcutError={shortcutError}
      onSave={onSave}
      onClose={onClose}
    />,
  );
  return { onSave, onClose, view };
}

const card = (id: string) => document.querySelector(`[data-provider-id="${id}"]`) as HTMLElement;
const saved = (onSave: ReturnType<typeof vi.fn>) => onSave.mock.calls[0]?.[0] as Settings;

describe('SettingsDialog', () => {
  it('adds providers first, makes one default, and saves the whole copy', () => {
    const { onSave, onClose } = open();
    fireEvent.click(screen.getByText('新增'));
    fireEvent.click(screen.getByText('新增'));
    const zhipu = card('zhipu');
    fireEvent.click(zhipu.querySelector('input[type="radio"]') as HTMLElement);
    fireEvent.click(screen.getByText('保存配置'));
    const settings = saved(onSave);
    expect(onClose).toHaveBeenCalled();
    const [first, second, ...rest] = settings.modelProviders;
    expect([first?.name, second?.name]).toEqual(['新服务商', '新服务商']);
    expect(first?.id).not.toBe(second?.id);
    expect(first).toMatchObject({
      providerType: 'openai-compatible',
      baseUrl: 'https://api.openai.com',
      model: 'gpt-4o-mini',
      enabled: true,
      isDefault: false,
    });
    expect(rest).toHaveLength(8);
    expect(settings.defaultModelProviderId).toBe('zhipu');
    expect(settings.modelProviders.filter((p) => p.isDefault).map((p) => p.id)).toEqual(['zhipu']);
  });

  it('masks every key field and keeps it out of autofill', () => {
    const settings = { ...cloneDefaultSettings(), searchEngine: 'bing' as const };
    open(settings);
    const keyFields = () => [
      ...document.querySelectorAll('input[placeholder="API 密钥，Ollama 可留空"]'),
    ];
    expect(keyFields()).toHaveLength(8);
    fireEvent.click(screen.getByText('搜索'));
    const fields = [...keyFields(), screen.getByPlaceholderText('Ocp-Apim-Subscription-Key')];
    for (const select of ['google_cse', 'baidu']) {
      fireEvent.change(screen.getByDisplayValue(/必应 Bing|Google|百度/), {
        target: { value: select },
      });
      fields.push(
        screen.getByPlaceholderText(
          select === 'baidu' ? '接入就绪后可填写开放平台密钥' : 'Custom Search JSON API Key',
        ),
      );
    }
    for (const field of fields) {
      expect(field.getAttribute('type')).toBe('password');
      expect(field.getAttribute('autocomplete')).toBe('new-password');
    }
    expect(document.querySelector('form')).toBeNull();
  });

  it('keeps the Bing key when the engine changes, and shows the shortcut error', () => {
    const settings = {
      ...cloneDefaultSettings(),
      searchEngine: 'bing' as const,
      bingApiKey: 'bing-key',
    };
    const { onSave } = open(settings, 'Alt+Space 已被占用，请换一个快捷键。');
    fireEvent.click(screen.getByText('搜索'));
    expect(screen.getByText('Alt+Space 已被占用，请换一个快捷键。')).toBeTruthy();
    fireEvent.change(screen.getByDisplayValue('必应 Bing'), { target: { value: 'duckduckgo' } });
    expect(screen.queryByPlaceholderText('Ocp-Apim-Subscription-Key')).toBeNull();
    fireEvent.click(screen.getByText('保存配置'));
    expect(saved(onSave)).toMatchObject({ searchEngine: 'duckduckgo', bingApiKey: 'bing-key' });
  });

  it('tests a connection, fetches the models and keeps edits made meanwhile', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const calls: string[] = [];
    setOutsideFetch(async (url) => {
      calls.push(url);
      if (url.endsWith('/v1/chat/completions')) {
        await gate;
        return new Response('{"choices":[]}', { status: 200 });
      }
      return new Response(JSON.stringify({ data: [{ id: 'alpha' }, { id: 'beta' }] }), {
        status: 200,
      });
    });
    const { onSave } = open();
    const deepseek = card('deepseek-default');
    fireEvent.click(screen.getAllByText('测试连接')[0] as HTMLElement);
    expect(deepseek.textContent).toContain('测试中...');
    // An edit while the test runs survives its result.
    fireEvent.change(deepseek.querySelector('input[aria-label="名称"]') as HTMLElement, {
      target: { value: '我的 DeepSeek' },
    });
    await act(async () => release());
    await waitFor(() => expect(deepseek.textContent).toMatch(/连接成功 \d{13}；已拉取 2 个模型/));
    expect(calls).toEqual([
      'https://api.deepseek.com/v1/chat/completions',
      'https://api.deepseek.com/v1/models',
    ]);
    const model = deepseek.querySelector('select[aria-label="模型"]') as HTMLSelectElement;
    expect([...model.options].map((option) => option.value)).toEqual(['alpha', 'beta']);
    fireEvent.click(screen.getByText('保存配置'));
    expect(saved(onSave).modelProviders[0]).toMatchObject({
      name: '我的 DeepSeek',
      model: 'alpha',
    });
  });

  it('shows a failed test in the card and changes nothing else', async () => {
    setOutsideFetch(
      async () => new Response('{"error":{"message":"invalid api key"}}', { status: 401 }),
    );
    open();
    fireEvent.click(screen.getAllByText('测试连接')[1] as HTMLElement);
    const status = await waitFor(() => {
      const text = card('openai-compatible').querySelector(
        '[data-testid="provider-status"]',
      )?.textContent;
      expect(text).not.toBe('测试中...');
      return text;
    });
    expect(status).not.toMatch(/^连接成功/);
    expect(status).toBeTruthy();
    expect(card('openai-compatible').querySelector('select[aria-label="模型"]')).toBeNull();
  });

  it('starts again from the store when its settings change while open', () => {
    const first = cloneDefaultSettings();
    const { view } = open(first);
    fireEvent.click(screen.getByText('新增'));
    const loaded = { ...cloneDefaultSettings(), shortcut: 'Ctrl+Shift+K' };
    view.rerender(
      <SettingsDialog
        open
        settings={loaded}
        shortcutError={null}
        onSave={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    expect(screen.queryByDisplayValue('新服务商')).toBeNull();
    fireEvent.click(screen.getByText('搜索'));
    expect(screen.getByDisplayValue('Ctrl+Shift+K')).toBeTruthy();
  });
});
