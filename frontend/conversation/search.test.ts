import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { SearchEngine } from '../data/types';
import { setOutsideFetch } from './fetcher';
import { overrideSearchEndpointsForTests, searchWeb, type SearchSettings } from './search';
import { sendJson, startLocalServer, type LocalServer } from './testing/localServer';

let server: LocalServer;

beforeAll(async () => {
  setOutsideFetch(globalThis.fetch);
  server = await startLocalServer();
  overrideSearchEndpointsForTests({
    bing: server.base,
    google: server.base,
    duckduckgo: server.base,
  });
});
afterAll(async () => {
  overrideSearchEndpointsForTests();
  await server.close();
});
beforeEach(() => {
  server.requests.length = 0;
});

function settings(overrides: Partial<SearchSettings> = {}): SearchSettings {
  return {
    searchEngine: 'duckduckgo',
    bingApiKey: '',
    googleCustomSearchApiKey: '',
    googleCustomSearchCx: '',
    ...overrides,
  };
}

function answer(status: number, reply: unknown): void {
  server.handle = (_request, response) => sendJson(response, status, reply);
}

function items(count: number, prefix: string, make: (name: string) => object): object[] {
  return Array.from({ length: count }, (_, index) => make(`${prefix}${index + 1}`));
}

describe('dispatch', () => {
  it('searches DuckDuckGo for its own name, no value or an unknown value', async () => {
    answer(200, { AbstractURL: 'https://a.example', Abstract: 'A', Heading: 'H' });
    for (const searchEngine of ['duckduckgo', undefined, 'yahoo']) {
      const results = await searchWeb(
        'q',
        settings({ searchEngine: searchEngine as SearchEngine }),
      );
      expect(results).toEqual([{ title: 'H', url: 'https://a.example', snippet: 'A' }]);
    }
    expect(server.requests.map((request) => request.url.split('?')[0])).toEqual(['/', '/', '/']);
  });

  it('always refuses Baidu without sending anything, also with a Baidu key', async () => {
    await expect(
      searchWeb('q', {
        ...settings({ searchEngine: 'baidu' }),
        baiduSearchApiKey: 'bk',
      } as SearchSettings),
    ).rejects.toThrow(
      '百度搜索需在开放平台单独接入（网页抓取受 CORS 限制）。当前版本请使用 DuckDuckGo、Google CSE 或必应。',
    );
    expect(server.requests).toHaveLength(0);
  });
});

describe('Bing', () => {
  const bing = settings({ searchEngine: 'bing', bingApiKey: '  bing-key  ' });

  it('sends the query with its key header and answers pages then news, at most six', async () => {
    answer(200, {
      webPages: {
        value: items(4, 'page', (name) => ({
          name,
          url: `https://${name}.example`,
          snippet: name,
        })),
      },
      news: { value: items(5, 'news', (name) => ({ name, url: `https://${name}.example` })) },
    });
    const results = await searchWeb('rust async', bing);
    expect(results.map((result) => result.title)).toEqual([
      'page1',
      'page2',
      'page3',
      'page4',
      'news1',
      'news2',
    ]);
    expect(results[0]).toEqual({ title: 'page1', url: 'https://page1.example', snippet: 'page1' });
    expect(results[4]).toEqual({ title: 'news1', url: 'https://news1.example', snippet: '' });
    const [request] = server.requests;
    expect(request?.method).toBe('GET');
    expect(request?.url).toBe(
      '/v7.0/search?q=rust+async&mkt=zh-CN&count=6&responseFilter=Webpages%2CNews',
    );
    expect(request?.headers['ocp-apim-subscription-key']).toBe('bing-key');
  });

  it('answers an empty list when the reply has neither pages nor news', async () => {
    answer(200, { _type: 'SearchResponse' });
    await expect(searchWeb('q', bing)).resolves.toEqual([]);
  });

  it('reports a missing key before sending, and refused requests by status', async () => {
    await expect(searchWeb('q', { ...bing, bingApiKey: '   ' })).rejects.toThrow(
      '请先在设置中选择「必应」并填写 Bing Search API Key，或改用 DuckDuckGo / Google CSE。',
    );
    expect(server.requests).toHaveLength(0);
    const statuses: Array<[number, string]> = [
      [401, 'Bing API Key 无效。'],
      [403, '必应搜索请求失败。'],
      [500, '必应搜索请求失败。'],
    ];
    for (const [status, text] of statuses) {
      answer(status, { error: 'no' });
      await expect(searchWeb('q', bing)).rejects.toThrow(text);
    }
  });
});

describe('Google CSE', () => {
  const google = settings({
    searchEngine: 'google_cse',
    googleCustomSearchApiKey: ' g-key ',
    googleCustomSearchCx: ' engine-1 ',
  });

  it('sends key, engine id and query in the query string and answers at most eight', async () => {
    answer(200, {
      items: items(10, 'r', (title) => ({
        title,
        link: `https://${title}.example`,
        snippet: title,
      })),
    });
    const results = await searchWeb('你好 世界', google);
    expect(results).toHaveLength(8);
    expect(results[7]).toEqual({ title: 'r8', url: 'https://r8.example', snippet: 'r8' });
    const [request] = server.requests;
    expect(request?.url).toBe(
      '/customsearch/v1?key=g-key&cx=engine-1&q=%E4%BD%A0%E5%A5%BD+%E4%B8%96%E7%95%8C&num=8',
    );
    expect(request?.headers['ocp-apim-subscription-key']).toBeUndefined();
  });

  it('takes a reply without items as no results', async () => {
    answer(200, { kind: 'customsearch#search' });
    await expect(searchWeb('q', google)).resolves.toEqual([]);
  });

  it('reports a missing key or engine id before sending, and refused requests by status', async () => {
    const missing = '请填写 Google 可编程搜索引擎 API Key 与 CX（搜索引擎 ID）。';
    await expect(searchWeb('q', { ...google, googleCustomSearchCx: '' })).rejects.toThrow(missing);
    await expect(searchWeb('q', { ...google, googleCustomSearchApiKey: ' ' })).rejects.toThrow(
      missing,
    );
    expect(server.requests).toHaveLength(0);
    const statuses: Array<[number, string]> = [
      [403, 'Google CSE 密钥无效或未启用接口。'],
      [400, 'Google 搜索请求失败。'],
      [500, 'Google 搜索请求失败。'],
    ];
    for (const [status, text] of statuses) {
      answer(status, { error: { code: status } });
      await expect(searchWeb('q', google)).rejects.toThrow(text);
    }
  });

  it('keeps the key out of the text of a transport failure', async () => {
    const gone = await startLocalServer();
    await gone.close();
    overrideSearchEndpointsForTests({ google: gone.base });
    try {
      const failure = await searchWeb('q', google).catch((error: Error) => error);
      expect(failure).toBeInstanceOf(TypeError);
      expect((failure as Error).message).not.toContain('g-key');
    } finally {
      overrideSearchEndpointsForTests({
        bing: server.base,
        google: server.base,
        duckduckgo: server.base,
      });
    }
  });
});

describe('DuckDuckGo', () => {
  it('sends the query and answers the abstract and topics depth first, at most eight', async () => {
    const longText = `${'长'.repeat(125)}abcde`;
    answer(200, {
      Heading: '',
      AbstractURL: 'https://wiki.example/Rust',
      Abstract: 'Rust is a language.',
      RelatedTopics: [
        { FirstURL: 'https://t1.example', Text: longText },
        { FirstURL: '', Text: 'no address' },
        {
          Name: 'Group',
          Topics: [
            { FirstURL: 'https://first.example', Text: 'first' },
            { Topics: [{ FirstURL: 'https://deep.example', Text: 'deep' }] },
            ...items(10, 'g', (text) => ({ FirstURL: `https://${text}.example`, Text: text })),
          ],
        },
      ],
    });
    const results = await searchWeb('rust lang', settings());
    expect(server.requests[0]?.url).toBe('/?q=rust+lang&format=json&no_html=1&no_redirect=1');
    expect(results).toHaveLength(8);
    expect(results[0]).toEqual({
      title: 'rust lang',
      url: 'https://wiki.example/Rust',
      snippet: 'Rust is a language.',
    });
    expect(results[1]).toEqual({
      title: longText.slice(0, 120),
      url: 'https://t1.example',
      snippet: longText,
    });
    expect(results.slice(2).map((result) => result.snippet)).toEqual([
      'first',
      'deep',
      'g1',
      'g2',
      'g3',
      'g4',
    ]);
  });

  it('never cuts a topic title inside a surrogate pair', async () => {
    const text = `${'a'.repeat(119)}😀 and more`;
    answer(200, { RelatedTopics: [{ FirstURL: 'https://e.example', Text: text }] });
    const [result] = await searchWeb('q', settings());
    expect(result?.title).toBe('a'.repeat(119));
    expect(result?.snippet).toBe(text);
  });

  it('fails when there is neither abstract nor topic, or the request is refused', async () => {
    const empty =
      'DuckDuckGo 未返回结构化摘要（Instant Answer 为空）。请换用 Google CSE、必应，或调整检索词。';
    const cases: Array<[number, unknown, string]> = [
      [200, { Abstract: '', AbstractURL: '', RelatedTopics: [] }, empty],
      [
        200,
        { Heading: 'H', Abstract: 'text', AbstractURL: '', RelatedTopics: [{ Topics: [] }] },
        empty,
      ],
      [500, {}, 'DuckDuckGo 搜索请求失败。'],
    ];
    for (const [status, reply, text] of cases) {
      answer(status, reply);
      await expect(searchWeb('q', settings())).rejects.toThrow(text);
    }
    server.handle = (_request, response) => {
      response.writeHead(200, { 'Content-Type': 'application/x-javascript' }).end('');
    };
    await expect(searchWeb('q', settings())).rejects.toThrow(SyntaxError);
  });
});
