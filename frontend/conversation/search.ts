// Web search: turns a query into a short list of sources from the engine the settings
// choose. Nothing is cached; each call stands alone.

import { outsideRequest } from './fetcher';
import { listOf, member, readJson, textOf } from './json';
import type { Settings } from '../data/types';
import type { Source } from './types';
import { cutText } from './text';

export type SearchSettings = Pick<
  Settings,
  'searchEngine' | 'bingApiKey' | 'googleCustomSearchApiKey' | 'googleCustomSearchCx'
>;

export interface SearchEndpoints {
  bing: string;
  google: string;
  duckduckgo: string;
}

/** The public APIs; users cannot change them. */
const PUBLIC_ENDPOINTS: SearchEndpoints = {
  bing: 'https://api.bing.microsoft.com',
  google: 'https://www.googleapis.com',
  duckduckgo: 'https://api.duckduckgo.com',
};

let endpoints: SearchEndpoints = PUBLIC_ENDPOINTS;

/** Points the engines at local stand-ins; refused outside the test runner. */
export function overrideSearchEndpointsForTests(overrides?: Partial<SearchEndpoints>): void {
  if (import.meta.env.MODE !== 'test') throw new Error('search endpoints are fixed');
  endpoints = { ...PUBLIC_ENDPOINTS, ...overrides };
}

const BING_LIMIT = 6;
const GOOGLE_LIMIT = 8;
const DUCKDUCKGO_LIMIT = 8;
const DUCKDUCKGO_TITLE_UNITS = 120;

const BING_NO_KEY_TEXT =
  '请先在设置中选择「必应」并填写 Bing Search API Key，或改用 DuckDuckGo / Google CSE。';
const BING_BAD_KEY_TEXT = 'Bing API Key 无效。';
const BING_FAILED_TEXT = '必应搜索请求失败。';
const GOOGLE_NO_KEY_TEXT = '请填写 Google 可编程搜索引擎 API Key 与 CX（搜索引擎 ID）。';
const GOOGLE_BAD_KEY_TEXT = 'Google CSE 密钥无效或未启用接口。';
const GOOGLE_FAILED_TEXT = 'Google 搜索请求失败。';
const DUCKDUCKGO_FAILED_TEXT = 'DuckDuckGo 搜索请求失败。';
const DUCKDUCKGO_EMPTY_TEXT =
  'DuckDuckGo 未返回结构化摘要（Instant Answer 为空）。请换用 Google CSE、必应，或调整检索词。';
const BAIDU_TEXT =
  '百度搜索需在开放平台单独接入（网页抓取受 CORS 限制）。当前版本请使用 DuckDuckGo、Google CSE 或必应。';

/** Searches with the engine of the settings; an engine's failure is passed on as it is. */
export function searchWeb(query: string, settings: SearchSettings): Promise<Source[]> {
  switch (settings.searchEngine) {
    case 'bing':
      return searchBing(query, settings);
    case 'google_cse':
      return searchGoogleCse(query, settings);
    case 'baidu':
      return searchBaidu(settings);
    default:
      return searchDuckDuckGo(query);
  }
}

/** Bing Web Search API v7: web pages, then news, at most six. */
export async function searchBing(query: string, settings: SearchSettings): Promise<Source[]> {
  const key = settings.bingApiKey.trim();
  if (!key) throw new Error(BING_NO_KEY_TEXT);
  const url = searchUrl(endpoints.bing, '/v7.0/search', {
    q: query,
    mkt: 'zh-CN',
    count: String(BING_LIMIT),
    responseFilter: 'Webpages,News',
  });
  const request = { method: 'GET', headers: { 'Ocp-Apim-Subscription-Key': key } };
  const reply = await outsideRequest(url, request, (response) => {
    if (response.status === 401) throw new Error(BING_BAD_KEY_TEXT);
    if (!response.ok) throw new Error(BING_FAILED_TEXT);
    return readJson(response);
  });
  const items = [
    ...listOf(member(member(reply, 'webPages'), 'value')),
    ...listOf(member(member(reply, 'news'), 'value')),
  ];
  return items.slice(0, BING_LIMIT).map((item) => ({
    title: textOf(member(item, 'name')),
    url: textOf(member(item, 'url')),
    snippet: textOf(member(item, 'snippet')),
  }));
}

/** Google Custom Search JSON API; the key travels in the query string. */
export async function searchGoogleCse(query: string, settings: SearchSettings): Promise<Source[]> {
  const key = settings.googleCustomSearchApiKey.trim();
  const engineId = settings.googleCustomSearchCx.trim();
  if (!key || !engineId) throw new Error(GOOGLE_NO_KEY_TEXT);
  const url = searchUrl(endpoints.google, '/customsearch/v1', {
    key,
    cx: engineId,
    q: query,
    num: String(GOOGLE_LIMIT),
  });
  const reply = await outsideRequest(url, { method: 'GET' }, (response) => {
    if (response.status === 403) throw new Error(GOOGLE_BAD_KEY_TEXT);
    if (!response.ok) throw new Error(GOOGLE_FAILED_TEXT);
    return readJson(response);
  });
  return listOf(member(reply, 'items'))
    .slice(0, GOOGLE_LIMIT)
    .map((item) => ({
      title: textOf(member(item, 'title')),
      url: textOf(member(item, 'link')),
      snippet: textOf(member(item, 'snippet')),
    }));
}

/** DuckDuckGo Instant Answer API: the abstract, then the related topics depth first. */
export async function searchDuckDuckGo(query: string): Promise<Source[]> {
  const url = searchUrl(endpoints.duckduckgo, '/', {
    q: query,
    format: 'json',
    no_html: '1',
    no_redirect: '1',
  });
  const reply = await outsideRequest(url, { method: 'GET' }, (response) => {
    if (!response.ok) throw new Error(DUCKDUCKGO_FAILED_TEXT);
    return readJson(response);
  });
  const results: Source[] = [];
  const abstractUrl = textOf(member(reply, 'AbstractURL'));
  const abstract = textOf(member(reply, 'Abstract'));
  if (abstractUrl && abstract) {
    results.push({
      title: textOf(member(reply, 'Heading')) || query,
      url: abstractUrl,
      snippet: abstract,
    });
  }
  collectTopics(member(reply, 'RelatedTopics'), results);
  if (results.length === 0) throw new Error(DUCKDUCKGO_EMPTY_TEXT);
  return results.slice(0, DUCKDUCKGO_LIMIT);
}

/** Topic groups are walked in place, to any depth. */
function collectTopics(topics: unknown, results: Source[]): void {
  for (const topic of listOf(topics)) {
    const group = member(topic, 'Topics');
    if (Array.isArray(group)) {
      collectTopics(group, results);
      continue;
    }
    const url = textOf(member(topic, 'FirstURL'));
    const text = textOf(member(topic, 'Text'));
    if (url && text) {
      results.push({ title: cutText(text, DUCKDUCKGO_TITLE_UNITS), url, snippet: text });
    }
  }
}

/** Baidu needs its own open-platform access; the engine is a placeholder that sends nothing. */
// The settings are taken like the other engines' but read by none: a Baidu key changes nothing.
// eslint-disable-next-line @typescript-eslint/no-unused-vars
export async function searchBaidu(_settings?: SearchSettings): Promise<Source[]> {
  throw new Error(BAIDU_TEXT);
}

/** Query values are form-encoded: a space becomes "+". */
function searchUrl(base: string, path: string, query: Record<string, string>): string {
  return `${base}${path}?${new URLSearchParams(query).toString()}`;
}
