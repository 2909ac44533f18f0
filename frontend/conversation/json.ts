// Reading members out of replies whose shape the remote service decides.

import { isJsonObject } from '../data/json';

/** The member `key` of a JSON object; undefined for anything that is no object. */
export function member(value: unknown, key: string): unknown {
  return isJsonObject(value) ? value[key] : undefined;
}

/** The value when it is a list, else an empty list. */
export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** The value when it is text, else the empty text. */
export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Parses a reply body; a body that is no JSON fails with the JSON reader's own error. */
export async function readJson(response: Response): Promise<unknown> {
  return JSON.parse(await response.text()) as unknown;
}
