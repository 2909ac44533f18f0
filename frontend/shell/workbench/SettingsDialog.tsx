import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Plus, Settings as SettingsIcon, X } from 'lucide-react';
import { listProviderModels, testProviderConnection } from '../../conversation/chatClient';
import { newId, nowMs } from '../../data/ids';
import { modelProviderPresets } from '../../data/settings';
import type { ModelProvider, Settings } from '../../data/types';
import { chatLaneLabel } from './chatHelpers';

export interface SettingsDialogProps {
  open: boolean;
  settings: Settings;
  shortcutError: string | null;
  onSave: (settings: Settings) => void;
  onClose: () => void;
}

export const settingsTabs = [
  ['models', '模型'],
  ['search', '搜索'],
  ['agent', 'Agent'],
  ['install', '安装源'],
] as const;
type SettingsTab = (typeof settingsTabs)[number][0];

export const providerTypes = [
  'deepseek',
  'openai-compatible',
  'ollama',
  'lmstudio',
  'siliconflow',
  'moonshot',
  'qwen',
  'zhipu',
] as const;

export const providerTypeLabels: Record<(typeof providerTypes)[number], string> = {
  deepseek: 'DeepSeek',
  'openai-compatible': 'OpenAI 兼容接口',
  ollama: 'Ollama 本地模型',
  lmstudio: 'LM Studio 本地模型',
  siliconflow: '硅基流动',
  moonshot: '月之暗面',
  qwen: '通义千问',
  zhipu: '智谱',
};

export const searchEngineLabels = [
  ['duckduckgo', 'DuckDuckGo（免密钥）'],
  ['bing', '必应 Bing'],
  ['google_cse', 'Google 可编程搜索（CSE）'],
  ['baidu', '百度（占位）'],
] as const;

export const agentPermissionOptions = [
  ['readonly', '只读', '搜索、读文件、读剪贴板、系统信息'],
  ['confirm', '需确认', '写文件和写剪贴板前弹窗确认'],
  ['disabled', '关闭', '阻止智能体调用所有工具'],
] as const;

export const defaultWingetPackageIds = {
  node: 'OpenJS.NodeJS.LTS',
  python: 'Python.Python.3.12',
  git: 'Git.Git',
} as const;

export const externalAgentIds = ['pellor', 'tidewren', 'marshglow'] as const;

/** The sample project the external-agent installer clones when no address is set. */
export const exampleAgentRepoUrl = 'https://github.com/openai/openai-quickstart-node.git';

const openAiPresetBaseUrl =
  modelProviderPresets.find((preset) => preset.id === 'openai-compatible')?.baseUrl ?? '';

const copyOf = (settings: Settings): Settings => JSON.parse(JSON.stringify(settings)) as Settings;

const fieldClass =
  'w-full rounded-lg border border-white/10 bg-slate-950/70 py-2 text-slate-100 outline-none placeholder:text-slate-600 focus:border-cyan-400/60';
const inputClass = `${fieldClass} px-3 text-sm`;
const compactInputClass = `${fieldClass} px-2.5 text-xs`;

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block">
      <span className="mb-1.5 block text-xs font-medium text-slate-400">{label}</span>
      {children}
    </label>
  );
}

/** A key: masked, never offered for autofill or saved by the web view. */
function KeyInput({
  value,
  placeholder,
  onChange,
}: {
  value: string;
  placeholder: string;
  onChange: (value: string) => void;
}) {
  return (
    <input
      type="password"
      autoComplete="new-password"
      spellCheck={false}
      data-lpignore="true"
      value={value ?? ''}
      placeholder={placeholder}
      onChange={(event) => onChange(event.target.value)}
      className={inputClass}
    />
  );
}

export function SettingsDialog({
  open,
  settings,
  shortcutError,
  onSave,
  onClose,
}: SettingsDialogProps) {
  const [copy, setCopy] = useState<Settings>(() => copyOf(settings));
  const [tab, setTab] = useState<SettingsTab>('models');
  const [statuses, setStatuses] = useState<Record<string, string>>({});
  const [fetchedModels, setFetchedModels] = useState<Record<string, string[]>>({});
  const mounted = useRef(true);
  const firstSettings = useRef(settings);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The store's settings changed while open (e.g. the start-up load finished): start over from them.
  useEffect(() => {
    if (settings === firstSettings.current) return;
    firstSettings.current = settings;
    setCopy(copyOf(settings));
  }, [settings]);

  if (!open) return null;

  const change = (fields: Partial<Settings>) => setCopy((current) => ({ ...current, ...fields }));
  const changeProvider = (id: string, fields: Partial<ModelProvider>) =>
    setCopy((current) => ({
      ...current,
      modelProviders: current.modelProviders.map((provider) =>
        provider.id === id ? { ...provider, ...fields } : provider,
      ),
    }));

  const addProvider = () =>
    setCopy((current) => ({
      ...current,
      modelProviders: [
        {
          id: newId(),
          name: '新服务商',
          providerType: 'openai-compatible',
          apiKey: '',
          baseUrl: openAiPresetBaseUrl,
          model: 'gpt-4o-mini',
          enabled: true,
          isDefault: false,
        },
        ...current.modelProviders,
      ],
    }));

  const makeDefault = (id: string) =>
    setCopy((current) => ({
      ...current,
      defaultModelProviderId: id,
      modelProviders: current.modelProviders.map((provider) => ({
        ...provider,
        isDefault: provider.id === id,
      })),
    }));

  const testConnection = async (provider: ModelProvider) => {
    const setStatus = (text: string) => {
      if (mounted.current) setStatuses((current) => ({ ...current, [provider.id]: text }));
    };
    setStatus('测试中...');
    let names: string[];
    try {
      await testProviderConnection(provider);
      names = await listProviderModels(provider);
    } catch (failure) {
      setStatus((failure instanceof Error && failure.message) || '连接失败');
      return;
    }
    if (!mounted.current) return;
    setFetchedModels((current) => ({ ...current, [provider.id]: names }));
    let suffix = '';
    if (names.length > 0) {
      suffix = `；已拉取 ${names.length} 个模型`;
      setCopy((current) => ({
        ...current,
        modelProviders: current.modelProviders.map((entry) =>
          entry.id === provider.id
            ? { ...entry, model: names.includes(entry.model) ? entry.model : (names[0] as string) }
            : entry,
        ),
      }));
    }
    setStatus(`连接成功 ${nowMs()}${suffix}`);
  };

  const save = () => {
    onSave(copy);
    onClose();
  };

  return (
    <div
      className="fixed inset-0 z-[125]"
      role="dialog"
      aria-modal="true"
      aria-label="模型与搜索设置"
    >
      <div className="absolute inset-0 bg-black/50 backdrop-blur-sm" />
      <div className="absolute right-0 top-0 flex h-full w-[520px] max-w-full flex-col overflow-y-auto border-l border-white/10 bg-slate-950/95 shadow-2xl shadow-black/60">
        <div className="flex items-center justify-between px-6 pb-4 pt-5">
          <div className="flex items-center gap-2.5 text-lg font-semibold text-slate-50">
            <SettingsIcon size={20} className="text-cyan-300" />
            模型与搜索设置
          </div>
          <button
            type="button"
            aria-label="关闭"
            onClick={onClose}
            className="rounded-lg p-1.5 text-slate-400 hover:bg-white/10 hover:text-slate-100"
          >
            <X size={18} />
          </button>
        </div>
        <div className="mx-6 grid grid-cols-4 gap-1 rounded-xl border border-white/10 bg-slate-900/70 p-1">
          {settingsTabs.map(([id, label]) => (
            <button
              key={id}
              type="button"
              onClick={() => setTab(id)}
              className={
                'rounded-lg py-1.5 text-sm ' +
                (tab === id
                  ? 'bg-cyan-400/15 font-medium text-cyan-200 ring-1 ring-cyan-400/40'
                  : 'text-slate-400 hover:text-slate-200')
              }
            >
              {label}
            </button>
          ))}
        </div>

        <div className="flex-1 space-y-4 px-6 py-5">
          {tab === 'models' && (
            <>
              <div className="flex items-center justify-between">
                <h3 className="text-sm font-semibold text-slate-200">模型服务商</h3>
                <button
                  type="button"
                  onClick={addProvider}
                  className="flex items-center gap-1 rounded-lg border border-cyan-400/40 bg-cyan-400/10 px-2.5 py-1 text-xs text-cyan-200 hover:bg-cyan-400/20"
                >
                  <Plus size={14} />
                  新增
                </button>
              </div>
              {copy.modelProviders.map((provider) => {
                const models = fetchedModels[provider.id] ?? [];
                return (
                  <div
                    key={provider.id}
                    className="rounded-2xl border border-white/10 bg-slate-900/60 p-4"
                    data-provider-id={provider.id}
                  >
                    <div className="grid grid-cols-2 gap-3">
                      <input
                        value={provider.name ?? ''}
                        autoComplete="off"
                        onChange={(event) =>
                          changeProvider(provider.id, { name: event.target.value })
                        }
                        className={inputClass}
                        aria-label="名称"
                      />
                      <select
                        value={provider.providerType}
                        onChange={(event) =>
                          changeProvider(provider.id, { providerType: event.target.value })
                        }
                        className={inputClass}
                        aria-label="类型"
                      >
                        {providerTypes.map((type) => (
                          <option key={type} value={type}>
                            {providerTypeLabels[type]}
                          </option>
                        ))}
                      </select>
                      <input
                        value={provider.baseUrl ?? ''}
                        autoComplete="off"
                        spellCheck={false}
                        placeholder="接口地址"
                        onChange={(event) =>
                          changeProvider(provider.id, { baseUrl: event.target.value })
                        }
                        className={inputClass}
                      />
                      {models.length > 0 ? (
                        <select
                          value={models.includes(provider.model) ? provider.model : models[0]}
                          onChange={(event) =>
                            changeProvider(provider.id, { model: event.target.value })
                          }
                          className={inputClass}
                          aria-label="模型"
                        >
                          {models.map((name) => (
                            <option key={name} value={name}>
                              {name}
                            </option>
                          ))}
                        </select>
                      ) : (
                        <input
                          value={provider.model ?? ''}
                          autoComplete="off"
                          spellCheck={false}
                          placeholder="模型名称（测试成功后可下拉选择）"
                          onChange={(event) =>
                            changeProvider(provider.id, { model: event.target.value })
                          }
                          className={inputClass}
                        />
                      )}
                      <div className="col-span-2">
                        <KeyInput
                          value={provider.apiKey}
                          placeholder="API 密钥，Ollama 可留空"
                          onChange={(apiKey) => changeProvider(provider.id, { apiKey })}
                        />
                      </div>
                    </div>
                    <div className="mt-3 flex items-center gap-4 text-sm text-slate-300">
                      <label className="flex items-center gap-1.5">
                        <input
                          type="checkbox"
                          checked={provider.enabled}
                          onChange={(event) =>
                            changeProvider(provider.id, { enabled: event.target.checked })
                          }
                          className="accent-cyan-400"
                        />
                        启用
                      </label>
                      <label className="flex items-center gap-1.5">
                        <input
                          type="radio"
                          name="default-model-provider"
                          checked={provider.isDefault}
                          onChange={() => makeDefault(provider.id)}
                          className="accent-cyan-400"
                        />
                        默认模型
                      </label>
                      <button
                        type="button"
                        onClick={() => void testConnection(provider)}
                        className="ml-auto rounded-lg border border-white/10 bg-white/5 px-3 py-1 text-xs text-slate-200 hover:bg-white/10"
                      >
                        测试连接
                      </button>
                    </div>
                    {statuses[provider.id] !== undefined && (
                      <div
                        className="mt-2 break-all text-xs text-slate-400"
                        data-testid="provider-status"
                      >
                        {statuses[provider.id]}
                      </div>
                    )}
                  </div>
                );
              })}
            </>
          )}

          {tab === 'search' && (
            <>
              <Field label="全局快捷键">
                <input
                  value={copy.shortcut ?? ''}
                  autoComplete="off"
                  spellCheck={false}
                  placeholder="Alt+Space"
                  onChange={(event) => change({ shortcut: event.target.value })}
                  className={inputClass}
                />
                {shortcutError && (
                  <span className="mt-1.5 block text-xs text-red-400">{shortcutError}</span>
                )}
              </Field>
              <Field label="联网搜索引擎">
                <select
                  value={copy.searchEngine ?? 'duckduckgo'}
                  onChange={(event) =>
                    change({ searchEngine: event.target.value as Settings['searchEngine'] })
                  }
                  className={inputClass}
                >
                  {searchEngineLabels.map(([id, label]) => (
                    <option key={id} value={id}>
                      {label}
                    </option>
                  ))}
                </select>
                <span className="mt-1.5 block text-xs text-slate-500">
                  默认推荐 DuckDuckGo；必应/Google 需自行申请密钥。
                </span>
              </Field>
              {copy.searchEngine === 'bing' && (
                <Field label="必应搜索 API 密钥">
                  <KeyInput
                    value={copy.bingApiKey}
                    placeholder="Ocp-Apim-Subscription-Key"
                    onChange={(bingApiKey) => change({ bingApiKey })}
                  />
                </Field>
              )}
              {copy.searchEngine === 'google_cse' && (
                <>
                  <Field label="Google API Key">
                    <KeyInput
                      value={copy.googleCustomSearchApiKey}
                      placeholder="Custom Search JSON API Key"
                      onChange={(googleCustomSearchApiKey) => change({ googleCustomSearchApiKey })}
                    />
                  </Field>
                  <Field label="搜索引擎 CX（cx）">
                    <input
                      value={copy.googleCustomSearchCx ?? ''}
                      autoComplete="off"
                      spellCheck={false}
                      placeholder="搜索引擎 ID"
                      onChange={(event) => change({ googleCustomSearchCx: event.target.value })}
                      className={inputClass}
                    />
                  </Field>
                </>
              )}
              {copy.searchEngine === 'baidu' && (
                <Field label="百度搜索密钥（预留）">
                  <KeyInput
                    value={copy.baiduSearchApiKey}
                    placeholder="接入就绪后可填写开放平台密钥"
                    onChange={(baiduSearchApiKey) => change({ baiduSearchApiKey })}
                  />
                  <span className="mt-1.5 block text-xs text-amber-300">
                    当前版本的百度搜索仍为占位符；请选择 DuckDuckGo / Google CSE / 必应。
                  </span>
                </Field>
              )}
            </>
          )}

          {tab === 'agent' && (
            <>
              <h3 className="text-sm font-semibold text-slate-200">Agent 权限</h3>
              <p className="text-sm leading-relaxed text-slate-400">
                控制智能体工具能做什么。只读模式适合日常问答和排查；确认模式允许写文件/剪贴板但每次都会弹窗；关闭模式会阻止所有工具调用。
              </p>
              <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
                {agentPermissionOptions.map(([value, label, detail]) => (
                  <button
                    key={value}
                    type="button"
                    onClick={() => change({ agentPermissionMode: value })}
                    aria-pressed={copy.agentPermissionMode === value}
                    className={
                      'rounded-xl border p-3 text-left transition-colors ' +
                      (copy.agentPermissionMode === value
                        ? 'border-cyan-400/60 bg-cyan-400/10'
                        : 'border-white/10 bg-slate-900/60 hover:border-white/20')
                    }
                  >
                    <div className="text-sm font-semibold text-slate-100">{label}</div>
                    <div className="mt-1 text-xs leading-relaxed text-slate-400">{detail}</div>
                  </button>
                ))}
              </div>
            </>
          )}

          {tab === 'install' && (
            <>
              <h3 className="text-sm font-semibold text-slate-200">
                一键安装（winget / Agent 仓库）
              </h3>
              <p className="text-sm leading-relaxed text-slate-400">
                留空则使用内置默认值。软件环境 Tab 中的 winget 将按此处包 ID 安装；外部 Agent
                一键克隆使用下方 HTTPS 仓库地址（缺省时为 OpenAI Node 示例）。
              </p>
              <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
                {(['node', 'python', 'git'] as const).map((component) => (
                  <Field
                    key={component}
                    label={`winget：${{ node: 'Node.js', python: 'Python', git: 'Git' }[component]}`}
                  >
                    <input
                      value={copy.wingetPackageOverrides?.[component] ?? ''}
                      autoComplete="off"
                      spellCheck={false}
                      placeholder={defaultWingetPackageIds[component]}
                      onChange={(event) =>
                        setCopy((current) => ({
                          ...current,
                          wingetPackageOverrides: {
                            ...current.wingetPackageOverrides,
                            [component]: event.target.value,
                          },
                        }))
                      }
                      className={compactInputClass}
                    />
                  </Field>
                ))}
              </div>
              {externalAgentIds.map((id) => (
                <Field key={id} label={`${chatLaneLabel(id)} 仓库 URL（HTTPS）`}>
                  <input
                    value={copy.externalAgentRepoUrls?.[id] ?? ''}
                    autoComplete="off"
                    spellCheck={false}
                    placeholder={exampleAgentRepoUrl}
                    onChange={(event) =>
                      setCopy((current) => ({
                        ...current,
                        externalAgentRepoUrls: {
                          ...current.externalAgentRepoUrls,
                          [id]: event.target.value,
                        },
                      }))
                    }
                    className={inputClass}
                  />
                </Field>
              ))}
            </>
          )}

          <button
            type="button"
            onClick={save}
            className="w-full rounded-xl bg-cyan-500 py-2.5 text-sm font-semibold text-slate-950 shadow-lg shadow-cyan-500/20 hover:bg-cyan-400"
          >
            保存配置
          </button>
        </div>
      </div>
    </div>
  );
}
