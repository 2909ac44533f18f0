import { memo, type ReactNode } from 'react';
import {
  Bot,
  Boxes,
  Brain,
  Check,
  FileText,
  ScanLine,
  Search,
  Settings as SettingsIcon,
  Sparkles,
  TriangleAlert,
} from 'lucide-react';
import type { KnowledgeDocument, Workspace } from '../../knowledge/types';
import type { ModelProvider, Settings } from '../../data/types';
import { isProviderReady, isSearchReady } from './chatHelpers';

export interface WelcomeBoardProps {
  activeProvider: ModelProvider | null;
  currentWorkspace: Workspace | null;
  knowledgeDocuments: KnowledgeDocument[];
  settings: Settings;
  onOpenFileAnalysis: () => void;
  onOpenOcr: () => void;
  onOpenPlatform: () => void;
  onOpenSettings: () => void;
}

type CardState = 'ready' | 'warning' | 'missing';

function StatusCard({
  icon,
  title,
  state,
  detail,
}: {
  icon: ReactNode;
  title: string;
  state: CardState;
  detail: string;
}) {
  return (
    <div className="flex min-w-0 items-start gap-2 rounded-2xl border border-white/10 bg-slate-900/60 p-3">
      <div className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg bg-white/5 text-slate-300">
        {icon}
      </div>
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium text-slate-100">{title}</div>
        <div className="mt-1 line-clamp-2 break-all text-xs leading-5 text-slate-400">{detail}</div>
      </div>
      <div className="shrink-0 pt-0.5" data-state={state}>
        {state === 'ready' ? (
          <Check size={16} className="text-emerald-400" />
        ) : (
          <TriangleAlert
            size={16}
            className={state === 'warning' ? 'text-amber-400' : 'text-red-400'}
          />
        )}
      </div>
    </div>
  );
}

const permissionDetail: Record<string, string> = {
  readonly: '只读安全模式',
  confirm: '写入需确认',
};

const actionClass =
  'flex items-center justify-center gap-2 rounded-xl border px-3 py-2.5 text-sm font-medium transition-colors';

export const WelcomeBoard = memo(function WelcomeBoard({
  activeProvider,
  currentWorkspace,
  knowledgeDocuments,
  settings,
  onOpenFileAnalysis,
  onOpenOcr,
  onOpenPlatform,
  onOpenSettings,
}: WelcomeBoardProps) {
  const providerReady = isProviderReady(activeProvider);
  const searchReady = isSearchReady(settings);
  const documentCount = knowledgeDocuments.length;
  const knowledgeReady = settings.ragEnabled && documentCount > 0;
  const agentReady = settings.agentPermissionMode !== 'disabled';

  return (
    <section className="rounded-3xl border border-white/10 bg-slate-950/50 p-6 shadow-2xl shadow-black/30 backdrop-blur">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="text-2xl font-semibold text-slate-50">今天想处理什么？</h2>
          <p className="mt-2 text-sm leading-relaxed text-slate-400">
            从聊天开始，也可以直接分析文件、识别截图、导入知识或运行工作流。下面是当前能力状态。
          </p>
        </div>
        <button
          type="button"
          onClick={onOpenSettings}
          className="flex shrink-0 items-center gap-1.5 rounded-lg border border-white/10 bg-white/5 px-2.5 py-1.5 text-xs text-slate-300 hover:bg-white/10"
        >
          <SettingsIcon size={14} />
          设置
        </button>
      </div>

      <div className="mt-5 grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        <StatusCard
          icon={<Sparkles size={16} />}
          title="模型"
          state={providerReady ? 'ready' : 'missing'}
          detail={
            providerReady && activeProvider
              ? `${activeProvider.name} / ${activeProvider.model}`
              : '需要在设置里启用模型并填写密钥'
          }
        />
        <StatusCard
          icon={<Search size={16} />}
          title="联网搜索"
          state={searchReady ? 'ready' : 'missing'}
          detail={searchReady ? `${settings.searchEngine} 可用` : '当前搜索引擎缺少密钥'}
        />
        <StatusCard
          icon={<Brain size={16} />}
          title="本地知识"
          state={knowledgeReady ? 'ready' : settings.ragEnabled ? 'warning' : 'missing'}
          detail={
            knowledgeReady
              ? `${currentWorkspace?.name ?? '当前工作区'} · ${documentCount} 个文档`
              : settings.ragEnabled
                ? 'RAG 已启用，等待导入资料'
                : 'RAG 未启用'
          }
        />
        <StatusCard
          icon={<Bot size={16} />}
          title="Agent 权限"
          state={agentReady ? 'ready' : 'missing'}
          detail={
            agentReady ? (permissionDetail[settings.agentPermissionMode] ?? '') : '工具已关闭'
          }
        />
      </div>

      <div className="mt-4 grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        {[
          {
            label: '分析文件',
            icon: <FileText size={16} />,
            onClick: onOpenFileAnalysis,
            primary: true,
          },
          { label: '截图 OCR', icon: <ScanLine size={16} />, onClick: onOpenOcr, primary: false },
          { label: '工作流', icon: <Boxes size={16} />, onClick: onOpenPlatform, primary: false },
          {
            label: '配置能力',
            icon: <SettingsIcon size={16} />,
            onClick: onOpenSettings,
            primary: false,
          },
        ].map(({ label, icon, onClick, primary }) => (
          <button
            key={label}
            type="button"
            onClick={onClick}
            className={`${actionClass} ${
              primary
                ? 'border-cyan-400/40 bg-cyan-500 text-slate-950 hover:bg-cyan-400'
                : 'border-white/10 bg-white/5 text-slate-200 hover:bg-white/10'
            }`}
          >
            {icon}
            {label}
          </button>
        ))}
      </div>
    </section>
  );
});
