// The host's file service. Inside the app's own folders it reads, lists and
// creates folders; outside them it reads only a file the user picked in the
// open dialog and writes only the path picked in the save dialog. Paths must
// be absolute; a refused path rejects with "path not allowed: <path>".

import { invoke } from './bridge';

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

function decodeBase64(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function readFile(path: string): Promise<Uint8Array> {
  return decodeBase64(await invoke<string>('fs.read_file', { path }));
}

/** The file's text, read as UTF-8. */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('fs.read_text_file', { path });
}

/** The file's lines without their line breaks ("\n" or "\r\n"). */
export function readTextFileLines(path: string): Promise<string[]> {
  return invoke<string[]>('fs.read_text_file_lines', { path });
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('fs.exists', { path });
}

/** The folder's entries; a link is reported as a link, not as what it points to. */
export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('fs.read_dir', { path });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke<null>('fs.mkdir', { path, recursive: options.recursive ?? false });
}

/** Writes (creates or replaces) a text file at the path picked in the save dialog. */
export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke<null>('fs.write_text_file', { path, contents });
}
