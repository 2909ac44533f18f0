// Reads the server-sent events of a streamed chat completion as they arrive.

import { listOf, member, textOf } from './json';

/**
 * Calls onToken with each non-empty delta text of the stream, in order, as soon as its
 * line is complete. Ends at the payload "[DONE]" or at the end of the body; an
 * unterminated last line is dropped. Unreadable data lines are skipped.
 */
export async function readDeltaStream(
  body: ReadableStream<Uint8Array>,
  onToken: (delta: string) => void,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    buffer += decoder.decode(value, { stream: true });
    let lineEnd = buffer.indexOf('\n');
    while (lineEnd >= 0) {
      const line = buffer.slice(0, lineEnd).trim();
      buffer = buffer.slice(lineEnd + 1);
      lineEnd = buffer.indexOf('\n');
      if (!line.startsWith('data:')) continue;
      const payload = line.slice('data:'.length).trim();
      if (payload === '[DONE]') {
        // The rest of the body is of no interest; release the connection.
        reader.cancel().catch(() => undefined);
        return;
      }
      const delta = deltaText(payload);
      if (delta) onToken(delta);
    }
  }
}

function deltaText(payload: string): string {
  let event: unknown;
  try {
    event = JSON.parse(payload);
  } catch {
    return '';
  }
  const choice = listOf(member(event, 'choices'))[0];
  return textOf(member(member(choice, 'delta'), 'content'));
}
