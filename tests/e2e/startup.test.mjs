import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appBinary, makeProfileDirs, removeProfile } from './harness.mjs';

test('without a display the app says why and exits with code 101', () => {
  const dirs = makeProfileDirs();
  const env = { ...process.env, HOME: dirs.home, XDG_CONFIG_HOME: dirs.config };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.QT_QPA_PLATFORM;
  const result = spawnSync(appBinary, [], { env, encoding: 'utf8', timeout: 30000 });
  removeProfile(dirs);
  assert.equal(result.status, 101);
  assert.match(result.stderr, /display/i);
  assert.doesNotMatch(result.stderr, /core dumped|Aborted/);
});
