import { memo, useState, type KeyboardEvent, type ReactNode } from 'react';
import {
  Bot,
  Database,
  FileText,
  LoaderCircle,
  RotateCw,
  ScanLine,
  Search,
  Send,
  Square,
} from 'lucide-react';
import type { UsageStats } from '../../conversation/types';
import type { ModelProvider } from '../../data/types';
import { chatLaneLabel } from './chatHelpers';

export interface ComposerProps {
  value: string;
  agentMode: boolean;
  activeModelLabel: string;
  activeVendorLabel: string;
  agentPermissionMode: string;
  chatLane: string;
  installedExternalAgents: string[];
  isGenerating: boolean;
  isSearching: boolean;
  providers: ModelProvider[];
  selectedProviderId: string | undefined;
  usageStats: UsageStats | null;
  onValueChange: (text: string) => void;
  onAgentModeChange: (on: boolean) => void;
  onSend: (text: string, useSearch: boolean, useRag: boolean) => void;
  onStop: () => void;
  onRegenerate: () => void;
  onChatLaneChange: (lane: string) => void;
  onModelChange: (providerId: string) => void;
  onOpenOcr: () => void;
  onOpenFileAnalysis: () => void;
  onOpenUsageStats: () => void;
}

const permissionLabels: Record<string, string> = { readonly: '只读', confirm: '需确认' };

/** "main" first, then each installed agent's lane once. */
export function laneOptions(installedExternalAgents: string[]): string[] {
  const lanes = ['main'];
  for (const id of installedExternalAgents) if (!lanes.includes(id)) lanes.push(id);
  return lanes;
}

function Switch({
  on,
  onTone,
  icon,
  label,
  onToggle,
}: {
  on: boolean;
  onTone: string;
  icon: ReactNode;
  label: string;
  onToggle: () => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      onClick={onToggle}
      className={
        'flex items-center gap-1.5 rounded-full border px-3 py-1.5 text-xs font-medium transition-colors ' +
        (on ? onTone : 'border-white/10 bg-white/[0.03] text-slate-400 hover:text-slate-200')
      }
    >
      {icon}
      {label}
    </button>
  );
}

const plainButton =
  'flex items-center gap-1.5 rounded-full border border-white/10 bg-white/[0.03] px-3 py-1.5 text-xs text-slate-300 transition-colors hover:bg-white/10';

const selectClass =
  'relative z-[110] max-w-[11rem] truncate rounded-md border border-white/10 bg-slate-900 px-1.5 py-0.5 text-xs text-slate-200 outline-none focus:border-cyan-400/60';

export const Composer = memo(function Composer(props: ComposerProps) {
  const { value, agentMode, isGenerating, isSearching, providers, selectedProviderId, usageStats } =
    props;
  // Shown anew, the composer starts with web search off and local knowledge on.
  const [useSearch, setUseSearch] = useState(false);
  const [useRag, setUseRag] = useState(true);

  const send = () => {
    if (value.trim() === '') return;
    props.onSend(value, useSearch, useRag);
    props.onValueChange('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey) return;
    // Enter that confirms an input method's candidate belongs to the input method.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    if (!isGenerating) send();
  };

  const lanes = laneOptions(props.installedExternalAgents);
  const lane = lanes.includes(props.chatLane) ? props.chatLane : 'main';
  const enabledProviders = providers.filter((provider) => provider.enabled);
  const selectedProvider =
    enabledProviders.find((provider) => provider.id === selectedProviderId) ?? enabledProviders[0];

  return (
    <div className="relative z-[100] shrink-0 border-t border-white/10 bg-slate-950/70 px-6 py-4 backdrop-blur">
      <div className="mx-auto max-w-[56rem] rounded-2xl border border-white/10 bg-slate-900/80 p-3 shadow-2xl shadow-black/40">
        <textarea
          value={value}
          onChange={(event) => props.onValueChange(event.target.value)}
          onKeyDown={onKeyDown}
          placeholder="问点什么，Enter 发送，Shift + Enter 换行"
          className="min-h-[5rem] w-full resize-none bg-transparent px-2 py-1.5 text-[15px] leading-relaxed text-slate-100 outline-none placeholder:text-slate-500"
        />
        <div className="mt-2 flex flex-wrap items-center gap-2">
          <Switch
            on={useSearch}
            onTone="border-cyan-400/50 bg-cyan-400/15 text-cyan-200"
            icon={<Search size={14} />}
            label="联网搜索"
            onToggle={() => setUseSearch((on) => !on)}
          />
          <Switch
            on={agentMode}
            onTone="border-violet-400/50 bg-violet-400/15 text-violet-200"
            icon={<Bot size={14} />}
            label="智能体模式"
            onToggle={() => props.onAgentModeChange(!agentMode)}
          />
          <Switch
            on={useRag}
            onTone="border-emerald-400/50 bg-emerald-400/15 text-emerald-200"
            icon={<Database size={14} />}
            label="本地知识"
            onToggle={() => setUseRag((on) => !on)}
          />
          <button type="button" onClick={props.onOpenOcr} className={plainButton}>
            <ScanLine size={14} />
            OCR 截图
          </button>
          <button type="button" onClick={props.onOpenFileAnalysis} className={plainButton}>
            <FileText size={14} />
            文件分析
          </button>
          <div className="ml-auto flex items-center gap-2">
            <button type="button" onClick={props.onRegenerate} className={plainButton}>
              <RotateCw size={14} />
              重新生成
            </button>
            {isGenerating ? (
              <button
                type="button"
                onClick={props.onStop}
                className="flex items-center gap-1.5 rounded-full bg-red-500 px-4 py-1.5 text-xs font-semibold text-white hover:bg-red-400"
              >
                <Square size={13} />
                停止生成
              </button>
            ) : (
              <button
                type="button"
                onClick={send}
                className="flex items-center gap-1.5 rounded-full bg-cyan-500 px-4 py-1.5 text-xs font-semibold text-slate-950 hover:bg-cyan-400"
              >
                {isSearching ? (
                  <LoaderCircle size={14} className="animate-spin" />
                ) : (
                  <Send size={14} />
                )}
                发送
              </button>
            )}
          </div>
        </div>
        <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-1.5 border-t border-white/5 pt-2.5 text-xs text-slate-400">
          <label className="flex items-center gap-1">
            对话分组：
            <select
              value={lane}
              title="切换后将显示该分组下的会话列表"
              onChange={(event) => props.onChatLaneChange(event.target.value)}
              className={selectClass}
            >
              {lanes.map((id) => (
                <option key={id} value={id}>
                  {chatLaneLabel(id)}
                </option>
              ))}
            </select>
          </label>
          <label className="flex items-center gap-1">
            模型：
            <select
              value={selectedProvider?.id ?? ''}
              title={props.activeModelLabel}
              onChange={(event) => props.onModelChange(event.target.value)}
              className={selectClass}
            >
              {enabledProviders.map((provider) => (
                <option key={provider.id} value={provider.id}>
                  {provider.model}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            title="查看用量统计"
            onClick={props.onOpenUsageStats}
            className="rounded-md px-1.5 py-0.5 text-slate-300 hover:bg-white/5"
            data-testid="usage-button"
          >
            <span className="text-slate-500">厂商</span> {props.activeVendorLabel}{' '}
            {usageStats ? (
              `· ${usageStats.totalTokens} tok · ${usageStats.tokensPerSecond.toFixed(1)} tok/s`
            ) : (
              <span className="text-slate-500">· 暂无本轮数据</span>
            )}
          </button>
          <span className="text-slate-500">
            模式：
            {agentMode
              ? `智能体执行 · ${permissionLabels[props.agentPermissionMode] ?? '工具关闭'}`
              : '普通聊天'}
          </span>
        </div>
      </div>
    </div>
  );
});
