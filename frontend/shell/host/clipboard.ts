// The system clipboard's text, through the host.
import { invoke } from './bridge';

/** The clipboard's text; rejects with the host's text when it holds none. */
export function readText(): Promise<string> {
  return invoke<string>('clipboard.read_text');
}

export async function writeText(text: string): Promise<void> {
  await invoke<null>('clipboard.write_text', { text });
}
