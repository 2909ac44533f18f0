// Records the platform documents read as while nothing of theirs is stored. None of
// them is stored by the reading.
import type { PersonalIdentity } from '../personal-os/types';
import type { McpServer, Plugin, SyncConfig, Workflow } from '../platform/types';
import { nowMs } from './ids';

const moduleLoadedAt = nowMs();

export const corePlugins: readonly Plugin[] = [
  {
    id: 'plugin-search-core',
    name: '核心搜索工具',
    version: '1.0.0',
    description: '注册浏览器搜索和网页阅读工具。',
    kind: 'search',
    enabled: true,
    capabilities: ['tool:browser_search', 'prompt:research'],
    author: 'quorvalent',
    installedAt: moduleLoadedAt,
  },
  {
    id: 'plugin-file-core',
    name: '核心文件工具',
    version: '1.0.0',
    description: '注册安全文件读取和写入工具。',
    kind: 'file',
    enabled: true,
    capabilities: ['tool:file_read', 'tool:file_write'],
    author: 'quorvalent',
    installedAt: moduleLoadedAt,
  },
];

export const defaultWorkflow: Workflow = {
  id: 'workflow-ai-news',
  name: 'AI 新闻日报',
  description: '搜索 AI 新闻，生成摘要并输出 Markdown。',
  nodes: [
    {
      id: 'search',
      position: { x: 0, y: 80 },
      data: { label: '搜索 AI 新闻', kind: 'search', value: '今日 AI 新闻' },
    },
    {
      id: 'summary',
      position: { x: 260, y: 80 },
      data: { label: '总结重点', kind: 'llm', prompt: '请总结搜索结果，提取 5 条重要新闻。' },
    },
    {
      id: 'article',
      position: { x: 520, y: 80 },
      data: {
        label: '生成公众号文章',
        kind: 'prompt',
        prompt: '改写成公众号文章，标题吸引人，结构清晰。',
      },
    },
    {
      id: 'output',
      position: { x: 780, y: 80 },
      data: { label: '输出 Markdown', kind: 'output', value: 'ai-news-daily.md' },
    },
  ],
  edges: [
    { id: 'e1', source: 'search', target: 'summary' },
    { id: 'e2', source: 'summary', target: 'article' },
    { id: 'e3', source: 'article', target: 'output' },
  ],
  createdAt: moduleLoadedAt,
  updatedAt: moduleLoadedAt,
};

function mcpServer(id: string, name: string, command: string, description: string): McpServer {
  return { id, name, command, enabled: false, status: 'not_configured', description };
}

export const defaultMcpServers: readonly McpServer[] = [
  mcpServer(
    'mcp-filesystem',
    '文件系统',
    'npx @modelcontextprotocol/server-filesystem',
    '将选定的本地文件夹开放给 MCP 工具。',
  ),
  mcpServer(
    'mcp-github',
    'GitHub',
    'npx @modelcontextprotocol/server-github',
    'GitHub 议题、拉取请求和代码仓库。',
  ),
  mcpServer('mcp-notion', 'Notion', 'npx @notionhq/notion-mcp-server', 'Notion 页面和数据库。'),
  mcpServer(
    'mcp-browser',
    '浏览器',
    'npx @modelcontextprotocol/server-puppeteer',
    '浏览器只读自动化入口。',
  ),
];

export const defaultSyncConfig: Readonly<SyncConfig> = Object.freeze({
  provider: 'none',
  endpoint: '',
  apiKey: '',
  syncWorkspaces: true,
  syncPrompts: true,
  syncSettings: true,
  syncKnowledge: false,
});

/** Built fresh at every read: its `updatedAt` is the time of the read. */
export function defaultPersonalIdentity(): PersonalIdentity {
  return {
    id: 'default-identity',
    preferredModels: [],
    workStyle: '简洁、实用、偏产品化执行',
    promptStyle: '结构清晰，优先给步骤和可执行输出',
    longTermGoals: ['打造 quorvalent Personal AI OS'],
    commonWorkflows: ['AI 新闻日报', '公众号文章生成', '本地知识库问答'],
    updatedAt: nowMs(),
  };
}

/** Deep copies, so that no caller can change the built-in records themselves. */
export function builtInCopy<T>(value: T): T {
  return structuredClone(value);
}
