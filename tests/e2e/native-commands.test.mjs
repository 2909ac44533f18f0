import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  launchApp,
  makeProfileDirs,
  removeProfile,
  startDisplay,
  writeFakeProgram,
} from './harness.mjs';

const sampleAddress = 'https://example.test/agent.git';

// A local bare repository with a package.json; git inside the app rewrites
// the sample address to it, so the clone never leaves the machine.
function makeSampleRepository(root) {
  const remote = join(root, 'remote.git');
  const work = join(root, 'work');
  mkdirSync(work);
  const git = (cwd, ...args) => {
    const result = spawnSync('git', args, { cwd, encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
  };
  git(root, 'init', '-q', '-b', 'main', '--bare', remote);
  git(work, 'init', '-q', '-b', 'main');
  writeFileSync(join(work, 'package.json'), '{"name":"sample"}\n');
  git(work, 'add', 'package.json');
  git(work, '-c', 'user.name=t', '-c', 'user.email=t@example.test', 'commit', '-q', '-m', 'init');
  git(work, 'push', '-q', remote, 'HEAD:main');
  return remote;
}

describe('native commands through the bridge', () => {
  let display;
  let app;
  let dirs;

  before(async () => {
    display = await startDisplay({ tray: false });
    dirs = makeProfileDirs();
    const remote = makeSampleRepository(dirs.root);
    writeFakeProgram(dirs, 'winget', 'echo "$*" >> "$QV_WINGET_LOG"; echo installed');
    writeFakeProgram(
      dirs,
      'npm',
      '[ "$1" = -v ] && { echo 9.2.0; exit 0; }\necho "npm $* in $PWD"',
    );
    app = await launchApp({
      display,
      dirs,
      env: {
        PROCESSOR_IDENTIFIER: 'Intel64 Family 6 e2e',
        QV_WINGET_LOG: join(dirs.root, 'winget.log'),
        GIT_CONFIG_NOSYSTEM: '1',
        GIT_CONFIG_COUNT: '1',
        GIT_CONFIG_KEY_0: `url.${remote}.insteadOf`,
        GIT_CONFIG_VALUE_0: sampleAddress,
      },
    });
  });

  after(async () => {
    if (app) await app.stop();
    display?.stop();
    if (dirs) removeProfile(dirs);
  });

  test('get_system_info answers the record with its keys in order', async () => {
    const { ok, value } = await app.invoke('get_system_info', { unrelated: true });
    assert.equal(ok, true);
    assert.deepEqual(Object.keys(value), [
      'os',
      'kernel',
      'cpu_brand',
      'cpu_cores',
      'memory_total_gb',
      'memory_used_gb',
      'disks',
    ]);
    assert.ok(value.cpu_cores > 0);
    assert.ok(value.memory_total_gb >= value.memory_used_gb);
    assert.ok(Array.isArray(value.disks));
  });

  test('get_desktop_context answers fixed and environment values', async () => {
    const before = Date.now();
    const { ok, value } = await app.invoke('get_desktop_context', {});
    assert.equal(ok, true);
    assert.deepEqual(
      { ...value, captured_at: 0 },
      {
        active_window_title:
          '当前窗口检测需要 Windows Accessibility 权限；MVP 使用用户剪贴板和工作区上下文。',
        active_app: 'Intel64 Family 6 e2e',
        selected_text: '',
        clipboard_text: '',
        current_file_hint: process.cwd(),
        captured_at: 0,
      },
    );
    assert.ok(value.captured_at >= before - 1000 && value.captured_at <= Date.now() + 1000);
  });

  test('execute_safe_command runs, refuses and reports reading errors', async () => {
    assert.deepEqual(await app.invoke('execute_safe_command', { command: 'echo 你好; exit 3' }), {
      ok: true,
      value: { command: 'echo 你好; exit 3', stdout: '你好\n', stderr: '', exit_code: 3 },
    });
    assert.deepEqual(await app.invoke('execute_safe_command', { command: 'RM -RF /' }), {
      ok: true,
      value: {
        command: 'RM -RF /',
        stdout: '',
        stderr: '安全限制：该命令被判定为高危，已拒绝执行。',
        exit_code: 126,
      },
    });
    assert.deepEqual(await app.invoke('execute_safe_command', { command: 5 }), {
      ok: false,
      type: 'string',
      error:
        'invalid args `command` for command `execute_safe_command`: invalid type: integer `5`, expected a string',
    });
  });

  test('install_runtime_component installs through winget', async () => {
    assert.deepEqual(
      await app.invoke('install_runtime_component', { payload: { component: 'node' } }),
      {
        ok: true,
        value: {
          ok: true,
          message: 'winget：OpenJS.NodeJS.LTS 已就绪（或已安装）。',
          stdout: 'installed\n',
          stderr: '',
          exitCode: 0,
        },
      },
    );
    assert.equal(
      readFileSync(join(dirs.root, 'winget.log'), 'utf8'),
      'install --id OpenJS.NodeJS.LTS -e --accept-package-agreements --accept-source-agreements --silent --disable-interactivity\n',
    );
    assert.deepEqual(
      await app.invoke('install_runtime_component', {
        payload: { component: 'Node', packageId: 'X' },
      }),
      {
        ok: true,
        value: {
          ok: false,
          message: '未知组件「Node」，可选 node / python / git。',
          stdout: '',
          stderr: '',
          exitCode: null,
        },
      },
    );
    assert.deepEqual(await app.invoke('install_runtime_component', { payload: ['node'] }), {
      ok: false,
      type: 'string',
      error:
        'invalid args `payload` for command `install_runtime_component`: invalid length 1, expected struct InstallRuntimePayload with 2 elements',
    });
  });

  test('install_external_agent clones the repository and runs npm install', async () => {
    const folder = join(dirs.data, 'quorvalent', 'agents', 'my-agent');
    const { ok, value } = await app.invoke('install_external_agent', {
      payload: {
        agentId: ' my-agent ',
        repoUrl: sampleAddress,
        wingetGitPackageId: null,
        wingetNodePackageId: null,
      },
    });
    assert.equal(ok, true);
    assert.deepEqual(value, {
      ok: true,
      message: `「my-agent」示例工程已就绪：${folder}（请在该目录配置 OPENAI_API_KEY 后运行 npm run dev）`,
      stdout: `npm install in ${folder}\n`,
      stderr: '',
      exitCode: 0,
    });
    assert.ok(existsSync(join(folder, '.git')));
    assert.ok(existsSync(join(folder, 'package.json')));

    const refused = await app.invoke('install_external_agent', { payload: { agentId: '..' } });
    assert.deepEqual(refused.value, {
      ok: false,
      message: 'agentId 不能使用「.」或「..」。',
      stdout: '',
      stderr: '',
      exitCode: null,
    });
  });
});
