// The host's native dialogs. Each call resolves when the user closes the dialog.
import { invoke } from './bridge';

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, e.g. ["md", "txt"]. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A folder to start in, or a file to preselect. */
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A suggested file name, or a full path. */
  defaultPath?: string;
}

export type MessageKind = 'info' | 'warning' | 'error';

/** Lets the user pick one file; null when cancelled. The picked file may then be read. */
export function open(options: OpenDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog.open', { ...options });
}

/** Lets the user choose where to save; null when cancelled. The chosen path may then be written. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog.save', { ...options });
}

/** Shows a message; resolves when the dialog is closed. */
export async function message(
  text: string,
  options: { title?: string; kind?: MessageKind } = {},
): Promise<void> {
  await invoke<null>('dialog.message', { message: text, ...options });
}

/** Asks a yes/no question: true on yes, false on no or when the dialog is closed. */
export async function ask(
  text: string,
  options: { title?: string; kind?: MessageKind } = {},
): Promise<boolean> {
  return (await invoke<boolean>('dialog.ask', { message: text, ...options })) === true;
}
