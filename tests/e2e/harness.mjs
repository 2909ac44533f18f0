// End-to-end harness: starts the real app under its own Xvfb (with a window
// manager and a system tray), fresh HOME and XDG folders, and a DevTools port,
// and drives the page with puppeteer-core.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const appBinary = process.env.QUORVALENT_BINARY || join(repoRoot, 'build', 'quorvalent');
export const artifactsDir = join(repoRoot, 'tests', 'e2e', '.artifacts');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(check, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function startBackground(command, args, env) {
  const child = spawn(command, args, { env, stdio: 'ignore', detached: true });
  child.unref();
  return child;
}

function killGroup(child, signal = 'SIGKILL') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    /* already gone */
  }
}

/**
 * A virtual display of its own: Xvfb picks a free display number, then a
 * window manager (openbox) and a system tray (trayer) are started on it.
 */
export async function startDisplay({ windowManager = true, tray = true } = {}) {
  const xvfb = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
      detached: true,
    },
  );
  xvfb.unref();
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
    setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
  });
  xvfb.stdio[3].destroy();
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  const helpers = [];
  if (windowManager) {
    helpers.push(startBackground('openbox', ['--sm-disable'], env));
    await waitFor(() => spawnSync('wmctrl', ['-m'], { env }).status === 0, {
      what: 'window manager',
    });
  }
  if (tray) {
    helpers.push(
      startBackground(
        'trayer',
        [
          '--edge',
          'top',
          '--align',
          'right',
          '--widthtype',
          'pixel',
          '--width',
          '48',
          '--heighttype',
          'pixel',
          '--height',
          '32',
          '--SetDockType',
          'true',
          '--expand',
          'false',
        ],
        env,
      ),
    );
    await waitFor(() => selectionOwner(display, '_NET_SYSTEM_TRAY_S0'), { what: 'system tray' });
  }
  return {
    display,
    env,
    stop() {
      for (const helper of helpers) killGroup(helper);
      killGroup(xvfb);
    },
  };
}

function selectionOwner(display, selection) {
  const result = spawnSync('xprop', ['-root', '-display', display, '_NET_SUPPORTING_WM_CHECK'], {
    encoding: 'utf8',
  });
  if (selection === '_NET_SYSTEM_TRAY_S0') {
    // trayer owns the tray selection once its window is mapped.
    const windows = spawnSync('xdotool', ['search', '--class', 'trayer'], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
    });
    return windows.status === 0 && windows.stdout.trim().length > 0;
  }
  return result.status === 0;
}

/** Fresh HOME and XDG folders for one app profile; reuse `root` to restart on the same data. */
export function makeProfileDirs(root = mkdtempSync(join(tmpdir(), 'quorvalent-e2e-'))) {
  const dirs = {
    root,
    home: join(root, 'home'),
    config: join(root, 'config'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
    bin: join(root, 'bin'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  chmodSync(dirs.runtime, 0o700);
  return dirs;
}

/** Writes an executable script into the profile's bin folder (first on PATH for the app). */
export function writeFakeProgram(dirs, name, body) {
  const path = join(dirs.bin, name);
  writeFileSync(path, `#!/bin/sh\n${body}\n`);
  chmodSync(path, 0o755);
  return path;
}

/**
 * Starts build/quorvalent and connects to its page.
 * options: display (from startDisplay), dirs (from makeProfileDirs), env (extra variables),
 * wrap (a command prefix such as ['dbus-run-session', '--']).
 */
export async function launchApp({ display, dirs = makeProfileDirs(), env = {}, wrap = [] } = {}) {
  const port = await freePort();
  const appEnv = {
    ...process.env,
    ...(display ? display.env : {}),
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    PATH: `${dirs.bin}:${process.env.PATH}`,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...env,
  };
  // No session bus unless the test brings one (wrap): without an address libdbus
  // would start a bus of its own for the display, which outlives the app.
  appEnv.DBUS_SESSION_BUS_ADDRESS =
    env.DBUS_SESSION_BUS_ADDRESS || 'unix:path=/nonexistent/quorvalent-e2e-no-session-bus';
  const command = wrap.length ? wrap[0] : appBinary;
  const args = wrap.length ? [...wrap.slice(1), appBinary] : [];
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(command, args, {
    env: appEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => (output.stdout += chunk));
  child.stderr.on('data', (chunk) => (output.stderr += chunk));
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );

  const app = new App({ child, dirs, display, port, output, exited, env: appEnv, startedAt });
  try {
    await app.connect();
  } catch (error) {
    app.kill();
    throw new Error(`${error.message}\n--- app stderr ---\n${output.stderr.slice(-4000)}`);
  }
  return app;
}

class App {
  constructor({ child, dirs, display, port, output, exited, env, startedAt }) {
    Object.assign(this, { child, dirs, display, port, output, exited, env, startedAt });
    this.browser = null;
    this.page = null;
  }

  get pid() {
    return this.child.pid;
  }

  async connect() {
    const browserURL = `http://127.0.0.1:${this.port}`;
    await waitFor(
      async () => {
        if (this.child.exitCode !== null) throw new Error(`app exited with ${this.child.exitCode}`);
        const response = await fetch(`${browserURL}/json/version`);
        return response.ok;
      },
      { timeout: 30000, what: 'DevTools port' },
    );
    this.browser = await puppeteer.connect({ browserURL, defaultViewport: null });
    const target = await this.browser.waitForTarget(
      (t) => t.type() === 'page' && t.url().startsWith('quorvalent://'),
      { timeout: 30000 },
    );
    this.page = await target.page();
    await this.page.waitForFunction(
      () => window.__QUORVALENT__ !== undefined && document.readyState === 'complete',
      { timeout: 30000 },
    );
  }

  /** Calls a bridge operation from the page; resolves to {ok, value} or {ok: false, error}. */
  invoke(name, args) {
    return this.page.evaluate(
      (n, a) =>
        window.__QUORVALENT__.invoke(n, a).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error, type: typeof error }),
        ),
      name,
      args,
    );
  }

  /** Runs a command-line X tool against the app's display. */
  x(tool, ...args) {
    const result = spawnSync(tool, args.map(String), { env: this.env, encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`${tool} ${args.join(' ')} failed: ${result.stderr}`);
    return result.stdout.trim();
  }

  /** The app's top-level X windows titled "quorvalent": the main window and the tray icon. */
  namedWindows() {
    const tree = this.x('xwininfo', '-root', '-tree');
    const pattern =
      /(0x[0-9a-f]+) "quorvalent": \("quorvalent" "quorvalent"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/g;
    return [...tree.matchAll(pattern)].map((m) => ({
      id: String(parseInt(m[1], 16)),
      width: Number(m[2]),
      height: Number(m[3]),
      x: Number(m[4]),
      y: Number(m[5]),
    }));
  }

  /** The X id of the main window (the largest window titled "quorvalent"), or null. */
  mainWindowId() {
    const windows = this.namedWindows().filter((w) => w.width > 200);
    return windows.length ? windows[0].id : null;
  }

  /** Screen position of the tray icon's centre. */
  trayIconCenter() {
    const icon = this.namedWindows().find((w) => w.width <= 64 && w.height <= 64);
    if (!icon) throw new Error('tray icon not found');
    return { x: icon.x + Math.floor(icon.width / 2), y: icon.y + Math.floor(icon.height / 2) };
  }

  /** Clicks the tray icon with a mouse button (1 left, 3 right). */
  clickTrayIcon(button = 1) {
    const { x, y } = this.trayIconCenter();
    this.x('xdotool', 'mousemove', x, y, 'click', button);
  }

  visibleAppWindows() {
    const result = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'quorvalent'], {
      env: this.env,
      encoding: 'utf8',
    });
    return result.stdout.trim().split('\n').filter(Boolean);
  }

  /**
   * Makes a bridge call that opens a native dialog, answers the dialog with
   * xdotool steps (such as [['key', 'Escape']]) and resolves to {value} or {error}.
   */
  async answerDialog(name, args, steps) {
    const before = new Set(this.visibleAppWindows());
    const answer = this.invoke(name, args);
    const dialog = await waitFor(() => this.visibleAppWindows().find((id) => !before.has(id)), {
      what: `${name} dialog`,
    });
    this.x('xdotool', 'windowactivate', '--sync', dialog);
    await sleep(300);
    for (const step of steps) this.x('xdotool', ...step);
    const { ok, value, error } = await answer;
    return ok ? { value } : { error };
  }

  /** Opens the tray icon's menu with a right click and waits until it is on screen. */
  async openTrayMenu() {
    const before = new Set(this.visibleAppWindows());
    const opened = () => this.visibleAppWindows().some((id) => !before.has(id));
    for (let attempt = 0; attempt < 3; attempt += 1) {
      this.clickTrayIcon(3);
      try {
        await waitFor(opened, { timeout: 3000, what: 'tray menu' });
        await sleep(200);
        return;
      } catch {
        this.x('xdotool', 'key', 'Escape');
      }
    }
    throw new Error('the tray menu did not open');
  }

  /** Chooses the tray menu item at `index` (0-based) by keyboard. */
  async chooseTrayMenuItem(index) {
    await this.openTrayMenu();
    const keys = Array.from({ length: index + 1 }, () => 'Down');
    this.x('xdotool', 'key', ...keys, 'Return');
  }

  /** Client size of the main window as the X server sees it. */
  windowGeometry() {
    const id = this.mainWindowId();
    if (!id) return null;
    const info = this.x('xwininfo', '-id', id);
    const width = Number(/Width: (\d+)/.exec(info)[1]);
    const height = Number(/Height: (\d+)/.exec(info)[1]);
    const mapped = /Map State: IsViewable/.test(info);
    return { id, width, height, mapped };
  }

  /** A screenshot of the whole virtual screen into tests/e2e/.artifacts/<name>.png. */
  screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}.png`);
    this.x('import', '-window', 'root', file);
    return file;
  }

  isRunning() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  kill() {
    if (this.browser) this.browser.disconnect();
    killGroup(this.child);
  }

  /** Stops the app (if still running) and waits for the process to end. */
  async stop() {
    this.kill();
    await this.exited;
  }
}

export function removeProfile(dirs) {
  rmSync(dirs.root, { recursive: true, force: true });
}
