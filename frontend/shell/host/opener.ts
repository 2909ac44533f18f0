// Opens addresses outside the app with the system's default handler.
import { invoke } from './bridge';

/** Opens an http, https, mailto or tel address; the host refuses every other scheme. */
export async function openUrl(url: string): Promise<void> {
  await invoke<null>('opener.open_url', { url });
}
