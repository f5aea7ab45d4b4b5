// The whole program under Wine, driven as a user would: a Wine prefix of the
// tests' own (reset between scenarios, its server kept) with the WebView2 runtime double
// installed where the program's loader finds a runtime, the test release host
// with a release of the launcher fixture, TesmarindSetup.exe started in that
// prefix, and the double's driver relaying its web view to Chromium. Every
// wait is bounded; everything started here is stopped by its owner.
import { before, after } from 'node:test';
import { spawn, execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { generateKeyPairSync } from 'node:crypto';
import { dirname, join } from 'node:path';
import { sleep, within, until as untilShared } from '../../support/child.mjs';
import { logRetry } from '../../support/retry_log.mjs';
import { startRuntimeDouble } from '../../support/runtime_double.mjs';
import { startReleaseHost } from '../../../../tools/release-host/lib/index.mjs';
import { makeRelease, signFeed } from '../../../../tools/release-host/lib/release.mjs';

export const root = process.env.TESMARIND_ROOT || new URL('../../../..', import.meta.url).pathname.replace(/\/$/, '');
export const build = process.env.TESMARIND_BUILD || join(root, 'build', 'windows');
export const exe = join(build, 'TesmarindSetup.exe');
export const fixtures = join(build, 'fixtures', 'launcher');
// A prefix apart from the unit tests' one, so that a scenario's installs never meet theirs.
export const prefix = process.env.TESMARIND_E2E_PREFIX || join(build, 'e2e-prefix');
export const caDir = join(build, 'release-host-ca');

export const launcherKey = 'Software\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37';
export const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\7c41e9a2-3b5d-5f08-9e6a-2d4b8c1f0a37';
export const webView2Key = 'Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
// Where Edge Update tells loaders the runtime's version folder ("EBWebView").
export const webView2StateKey = 'Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
// The runtime double's client DLL, as the Windows build makes it.
export const runtimeDoubleDll = join(build, 'fixtures', 'webview2-double', 'EmbeddedBrowserWebView.dll');

export { sleep, within };
// Wine is slow to start things: waits here default to 15 s, polled every 100 ms.
export const until = (what, check, limitMs = 15000, stepMs = 100) => untilShared(what, check, limitMs, stepMs);

export const winPath = (p) => 'Z:' + p.replace(/\//g, '\\');

// Runs a command with the tests' Wine prefix and settings (scripts/wine-env.sh).
export function inPrefix(command, args, { env = {}, timeoutMs = 120000 } = {}) {
  return new Promise((resolve) => {
    execFile('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec "$@"', root, command, ...args], {
      env: { ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, ...env },
      timeout: timeoutMs, maxBuffer: 16 << 20,
    }, (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 1) : 0, signal: error?.signal ?? null, stdout, stderr }));
  });
}

export const wine = (args, options) => inPrefix('wine', args, options);

// A Wine command of the tests' own (their set-up, or a query that changes
// nothing), run until `accept(result)` (which may be async) holds, at most
// three times. Wine has now and then ended such a command at once with no
// output, most often right after the prefix's server restarted (`cmd /c
// echo` printed nothing, `reg import` failed without a message, `reg query`
// answered nothing while the program ran; one cause was a missing
// wine64-preloader, which scripts/bootstrap.sh installs); the commands given
// here are safe to repeat. Each retry is logged (TESMARIND_RETRY_LOG), so a
// rising rate shows. Never for the program under test. `run` runs wine in
// another prefix than the tests' one.
export async function wineRetried(what, args, accept = (r) => r.code === 0, { run = wine, timeoutMs } = {}) {
  const attempts = [];
  for (let attempt = 0; attempt < 3; attempt++) {
    if (attempt) {
      const last = attempts.at(-1);
      logRetry('wineRetried', last.reason, what);
      await sleep(1000);
    }
    const r = await run(args, timeoutMs ? { timeoutMs } : undefined);
    if (await accept(r)) return r;
    const reason = r.code !== 0 ? `exit ${r.code}${r.signal ? ` (${r.signal})` : ''}`
      : r.stdout.trim() === '' ? 'empty answer' : 'answer not accepted';
    attempts.push({ reason, text: `${reason}, out ${JSON.stringify(r.stdout.slice(-300))}, err ${JSON.stringify(r.stderr.slice(-300))}` });
  }
  throw new Error(`${what} failed 3 times: ${attempts.map((a) => a.text).join('; ')}`);
}

// The prefix's Wine server answers: a command run in it prints what it was
// told to. Asked after the server (re)started, before anything is set up.
export async function serverAnswers(run = wine) {
  await wineRetried('the Wine server to answer', ['cmd', '/c', 'echo', 'tesmarind-ready'],
    (r) => r.code === 0 && r.stdout.includes('tesmarind-ready'), { run });
}

// A new Wine server for the prefix, for what Wine reads only when its server
// starts (the system DPI); every Wine process of the prefix ends with it.
export async function restartWineServer() {
  await inPrefix('wineserver', ['-k']);
  await inPrefix('wineserver', ['-w'], { timeoutMs: 20000 });
  await warmPrefix();
  await serverAnswers();
}

// The prefix exists and trusts the test CA; its wineserver is running.
export async function preparePrefix() {
  await mkdir(build, { recursive: true });
  const r = await inPrefix(join(root, 'scripts', 'wine-prefix.sh'), [], { timeoutMs: 300000 });
  if (r.code !== 0) throw new Error(`wine-prefix.sh failed: ${r.stderr}`);
  await warmPrefix();
  await serverAnswers();
}

// Wine's server and background services start detached from our pipes, or
// every later command would wait for them to end.
export async function warmPrefix() {
  await inPrefix(join(root, 'scripts', 'wine-warm.sh'), []);
}

export async function trustHost(host) {
  const r = await inPrefix(join(root, 'tools', 'release-host', 'trust-ca.sh'), [host.ca.derPath]);
  if (r.code !== 0) throw new Error('trust-ca failed: ' + r.stderr);
}

// A value of the registry, or null where reg says it is not there. reg
// always answers something: the key's name above its value, or "reg: Unable
// to find …"; a query that printed neither is asked again.
export async function regQuery(hive, key, value) {
  const r = await wineRetried(`reg query ${hive}\\${key} /v ${value}`, ['reg', 'query', `${hive}\\${key}`, '/v', value],
    (answer) => /^(HKEY_|reg: )/m.test(answer.stdout));
  const m = r.stdout.match(new RegExp(`${value}\\s+REG_\\w+\\s+(.*?)\\r?$`, 'm'));
  return m ? m[1] : null;
}

// The Linux path of the prefix's user folders.
export async function userFolder() {
  const users = join(prefix, 'drive_c', 'users');
  const names = (await readdir(users)).filter((n) => n !== 'Public');
  return join(users, names[0]);
}
export const perUserInstallFolder = async () => join(await userFolder(), 'AppData', 'Local', 'Programs', 'Tesmarind Launcher');
export const launcherDataFolder = async () => join(await userFolder(), 'AppData', 'Roaming', 'Tesmarind Launcher');

// The user's temporary folder as Windows programs in the prefix see it (%TEMP%), as a Linux path.
let temp;
export async function tempFolder() {
  if (!temp) {
    const answer = (r) => r.stdout.trim().match(/^C:\\(.*)$/i);
    const r = await wineRetried('asking %TEMP%', ['cmd', '/c', 'echo %TEMP%'], answer);
    temp = join(prefix, 'drive_c', ...answer(r)[1].split('\\'));
  }
  return temp;
}

// The names of this program's work folders in the user's temporary folder.
export async function workFolders() {
  const names = await readdir(await tempFolder()).catch(() => []);
  return names.filter((n) => n.startsWith('TesmarindSetup-'));
}

// Where scenarios put installs and programs of their own (C:\e2e); emptied by resetPrefix.
export const scenarioFolder = join(prefix, 'drive_c', 'e2e');

// The Windows form (C:\...) of a path inside the prefix's drive C.
export function windowsPathInPrefix(path) {
  const drive = join(prefix, 'drive_c');
  if (!path.startsWith(drive)) throw new Error(`${path} is not on the prefix's drive C`);
  return 'C:' + path.slice(drive.length).replace(/\//g, '\\');
}

// Registry changes in one `reg import` (one Wine process instead of one per
// key); `[-key]` deletes a key.
export async function importRegistry(lines) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'reg-'));
  const file = join(dir, 'changes.reg');
  await writeFile(file, ['Windows Registry Editor Version 5.00', '', ...lines, ''].join('\r\n'));
  try {
    await wineRetried('reg import', ['reg', 'import', winPath(file)]);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

const hiveNames = { HKCU: 'HKEY_CURRENT_USER', HKLM: 'HKEY_LOCAL_MACHINE' };

// The per-user runtime folder of a WebView2 version, as a Linux path.
export const runtimeFolder = async (version) =>
  join(await userFolder(), 'AppData', 'Local', 'Microsoft', 'EdgeWebView', 'Application', version);

// The Linux processes of the programs run in the prefix (every Wine process
// whose prefix is ours), with their Windows command lines; Wine's own
// services (C:\windows\...) and the server are left out.
async function scenarioProcesses() {
  const pids = (await readdir('/proc')).filter((n) => /^\d+$/.test(n)).map(Number);
  const found = [];
  for (const pid of pids) {
    if (pid === process.pid) continue;
    const environment = await readFile(`/proc/${pid}/environ`, 'utf8').catch(() => '');
    if (!environment.split('\0').includes(`WINEPREFIX=${prefix}`)) continue;
    const commandLine = (await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '')).replace(/\0/g, ' ').trim();
    // Wine's own services stay (they live in system32), and the desktop's
    // keeper (scripts/wine-warm.sh); an explorer.exe the program started to
    // open something for it is the scenario's and ends with it, or what it
    // opens would start after this look.
    if (!commandLine || /^c:\\windows\\system32\\/i.test(commandLine) || /wineserver/.test(commandLine) ||
      /(^|[\\/])desktop_keeper\.exe$/i.test(commandLine)) continue;
    found.push({ pid, commandLine });
  }
  return found;
}

const gone = async (pid) => {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => null);
  return stat === null || / [ZX] /.test(stat.slice(stat.lastIndexOf(')') + 1, stat.lastIndexOf(')') + 4));
};

// Ends every program a scenario left running in the prefix (as
// TerminateProcess would), keeping the server and its services: restarting
// the server before each scenario cost seconds, and the commands right after
// a restart are the ones Wine now and then leaves unanswered.
export async function endScenarioPrograms() {
  // A program the last scenario's programs were still starting (the launcher
  // its countdown opened, under load) may appear after the first look: the
  // prefix is looked at again until a look finds nothing left.
  for (let pass = 0; ; pass++) {
    const left = await scenarioProcesses();
    if (left.length === 0) return;
    if (pass === 20) throw new Error(`programs kept appearing in the prefix: ${left.map((p) => p.commandLine).join('; ')}`);
    for (const { pid } of left) {
      try { process.kill(pid, 'SIGKILL'); } catch {}
    }
    await until('the programs left by the last scenario to end', async () => {
      for (const { pid } of left) if (!(await gone(pid))) return false;
      return true;
    }, 20000, 50).catch((error) => {
      throw new Error(`${error.message}: ${left.map((p) => p.commandLine).join('; ')}`);
    });
    await sleep(300);
  }
}

// Back to a machine without the launcher: every program of the last scenario
// ended, the launcher's records, folders, data folder and this program's work
// folders gone, and a WebView2 runtime (the double) installed per user at
// that version, or none. `client: false` leaves the version recorded but
// installs no client DLL (the runtime is registered but unusable). The
// prefix's server keeps running (restartWineServer starts a new one where a
// scenario needs it).
export async function resetPrefix({ webView2 = '120.0.2210.91', client = true } = {}) {
  await endScenarioPrograms();
  const lines = [];
  for (const hive of ['HKCU', 'HKLM']) {
    for (const key of [launcherKey, uninstallKey, webView2Key, webView2StateKey]) {
      lines.push(`[-${hiveNames[hive]}\\${key}]`, '');
      lines.push(`[-${hiveNames[hive]}\\${key.replace('Software\\', 'Software\\WOW6432Node\\')}]`, '');
    }
  }
  await rm(join(await userFolder(), 'AppData', 'Local', 'Microsoft', 'EdgeWebView'), { recursive: true, force: true });
  if (webView2) {
    lines.push(`[${hiveNames.HKCU}\\${webView2Key}]`, `"pv"="${webView2}"`, '');
    const folder = await runtimeFolder(webView2);
    lines.push(`[${hiveNames.HKCU}\\${webView2StateKey}]`,
      `"EBWebView"="${windowsPathInPrefix(folder).replace(/\\/g, '\\\\')}"`, '');
    if (client) {
      await mkdir(join(folder, 'EBWebView', 'x64'), { recursive: true });
      await copyFile(runtimeDoubleDll, join(folder, 'EBWebView', 'x64', 'EmbeddedBrowserWebView.dll'));
    }
  }
  await importRegistry(lines);
  await rm(await perUserInstallFolder(), { recursive: true, force: true });
  await rm(join(prefix, 'drive_c', 'Program Files', 'Tesmarind Launcher'), { recursive: true, force: true });
  await rm(await launcherDataFolder(), { recursive: true, force: true });
  await rm(scenarioFolder, { recursive: true, force: true });
  for (const name of await workFolders()) await rm(join(await tempFolder(), name), { recursive: true, force: true });
  const desktop = join(await userFolder(), 'Desktop', 'Tesmarind Launcher.lnk');
  await rm(desktop, { force: true });
}

// Writes a release of the launcher fixture into `dir` (the host serves what
// is there on every request): its feed signed as `keyName`, with the key file
// `keyPath` when given (a key the program may not trust); `tamper` may change
// the installer after the feed has named its digest.
export async function publishRelease(dir, { version = '2.3.1', keyName = 'testprime', keyPath, tamper } = {}) {
  for (const name of await readdir(dir)) await rm(join(dir, name), { force: true });
  const release = makeRelease({
    installer: join(fixtures, 'tesmarind-launcher-setup.exe'), dir, version,
    fileName: `TesmarindLauncherSetup-${version}.exe`, keyName: keyPath ? 'testprime' : keyName,
  });
  if (keyPath) await writeFile(join(dir, 'latest.yml.sig'), signFeed(await readFile(join(dir, 'latest.yml')), keyName, keyPath));
  if (tamper) await tamper(join(dir, release.fileName));
  return release;
}

// A release of the launcher fixture on a fresh test release host, trusted by the prefix.
// `hostNames` ({releaseHost, downloadDomain}) serve the names a build other
// than the test build looks for.
export async function startRelease({ faults = [], hostNames = {}, ...published } = {}) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'release-'));
  const release = await publishRelease(dir, published);
  const host = await startReleaseHost({ dir, faults, caDir, lifetimeSeconds: 900, ...hostNames });
  await trustHost(host);
  return {
    ...release, host,
    publish: (options) => publishRelease(dir, options),
    async stop() { await host.stop(); await rm(dir, { recursive: true, force: true }); },
  };
}

// The host's transfers of installer bytes so far: 'finished' or 'closed' (the client went away).
export const installerTransfers = (host) => host.log
  .filter((e) => (e.event === 'finished' || e.event === 'closed') && e.path.endsWith('.exe') && e.bytes > 0)
  .map((e) => ({ event: e.event, bytes: e.bytes }));

// A PKCS#8 file of a new Ed25519 key that no build trusts.
export async function throwawayKey() {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'key-'));
  const file = join(dir, 'stranger.pem');
  await writeFile(file, generateKeyPairSync('ed25519').privateKey.export({ type: 'pkcs8', format: 'pem' }));
  return file;
}

// Installs the launcher fixture as its own installer would be run by hand
// (per user, silently), before the program under test starts. Taken as done
// only when the installer ended with 0 and its launcher is in the folder
// (running it again installs the same files).
export async function installLauncher({ folder, env = {} } = {}) {
  const args = [winPath(join(fixtures, 'tesmarind-launcher-setup.exe')), '/S', '/currentuser'];
  // NSIS reads /D= only as the last argument, and only unquoted (no spaces here).
  if (folder) args.push('/D=' + folder);
  const installed = folder ? prefixPath(folder) : await perUserInstallFolder();
  await wineRetried('installing the launcher fixture', args,
    (r) => r.code === 0 && existsSync(join(installed, 'Tesmarind Launcher.exe')),
    { run: (a, options) => wine(a, { ...options, env }) });
}

// The Linux path of a Windows path on the prefix's drive C.
export function prefixPath(windowsPath) {
  const m = /^C:\\(.*)$/i.exec(windowsPath);
  if (!m) throw new Error(`${windowsPath} is not on drive C`);
  return join(prefix, 'drive_c', ...m[1].split('\\'));
}

// A hold on the launcher fixture's installer (TESMARIND_FIXTURE_HOLD in the
// environment of whoever starts it): installed, it keeps running until
// `release()`, so that checks made while it runs never race its end, however
// slow the machine. `done()` (the scenario's end) removes the hold; an
// installer still held then is ended by the next resetPrefix.
export async function installerHold() {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'hold-'));
  const file = join(dir, 'release');
  const release = () => writeFile(file, '');
  return {
    env: { TESMARIND_FIXTURE_HOLD: winPath(file) }, release,
    done: () => rm(dir, { recursive: true, force: true }),
  };
}

// Starts a Windows program in the prefix and leaves it running; `exited`
// settles with its exit code. resetPrefix ends whatever is still running.
export function startProgram(program, args = [], { env = {} } = {}) {
  const child = spawn('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec wine "$@"', root, program, ...args], {
    env: { ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, ...env },
    stdio: 'ignore', detached: true,
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return { exited, running: () => child.exitCode === null && child.signalCode === null };
}

// Ends the Windows programs of that file name as Task Manager would; done
// when none of them runs any longer in the prefix.
export async function endProgram(fileName) {
  await wineRetried(`taskkill /F /IM ${fileName}`, ['taskkill', '/F', '/IM', fileName],
    () => until(`${fileName} to end`, async () => (await winePids(fileName)).length === 0, 5000, 100).then(() => true, () => false));
}

// Wine has no desktop shell window, which a program started from bash (and so
// elevated under Wine) needs to start the launcher unelevated: the fixture
// stands in for it (for 2 minutes at most), as the desktop does on Windows.
// It is ready once it says its window is the shell window.
export async function startDesktopShell() {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'shell-'));
  const ready = join(dir, 'ready');
  const shell = startProgram(winPath(join(fixtures, 'desktop-shell.exe')), [], { env: { TESMARIND_SHELL_READY: winPath(ready) } });
  try {
    await until('the desktop shell stand-in to be the shell window', () => existsSync(ready) || !shell.running(), 30000, 50);
    if (!existsSync(ready)) throw new Error(`the desktop shell stand-in ended with ${await shell.exited}`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  return shell;
}

// Minecraft: the javaw fixture copied into the launcher's Java folder and running from there.
export async function startMinecraft() {
  const javaw = join(await launcherDataFolder(), 'Java', 'bin', 'javaw.exe');
  await mkdir(dirname(javaw), { recursive: true });
  await copyFile(join(fixtures, 'javaw.exe'), javaw);
  return startProgram(windowsPathInPrefix(javaw));
}

// Linux processes of Wine programs in this prefix whose command line names
// `exeName` (Wine gives the programs it starts the prefix in their
// environment; other prefixes on the machine may run the same programs).
export async function winePids(exeName) {
  const pids = await new Promise((resolve) => {
    execFile('pgrep', ['-f', exeName], (error, stdout) =>
      resolve(error ? [] : stdout.split('\n').filter(Boolean).map(Number)));
  });
  const inPrefixOnly = [];
  for (const pid of pids) {
    const environment = await readFile(`/proc/${pid}/environ`, 'utf8').catch(() => '');
    if (!environment.split('\0').includes(`WINEPREFIX=${prefix}`)) continue;
    // The program itself, not one that names it among its arguments (the
    // explorer.exe that opens the launcher names the launcher's file).
    const program = (await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '')).split('\0')[0];
    if (program.toLowerCase().includes(exeName.toLowerCase())) inPrefixOnly.push(pid);
  }
  return inPrefixOnly;
}

// Starts TesmarindSetup.exe in the prefix with a runtime double's driver of
// its own. `release` gives the proxy to the test release host; `env` adds
// variables; `locale` is the web view's language.
export async function launchSetup({ release, env = {}, locale = 'en-US', program = exe } = {}) {
  releaseOfRun = release ?? null;
  const runtime = await startRuntimeDouble({ locale });
  const childEnv = {
    ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, ...runtime.env,
    ...(release ? { HTTPS_PROXY: `http://127.0.0.1:${release.host.connectPort}` } : {}),
    ...env,
  };
  const child = spawn('bash', ['-c', 'source "$0/scripts/wine-env.sh"; exec wine "$1"', root, program],
    { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    child, exited, runtime,
    output: () => output,
    exitCode: () => child.exitCode,
    // The page of the n-th web view the program made (1-based), once it has loaded.
    openPage: (n = 1, limitMs = 60000) => runtime.page(n, limitMs).catch((e) => {
      throw new Error(`${e.message}; the program ${child.exitCode === null ? 'still runs' : `exited with ${child.exitCode}`}` +
        `, its output ends: ${JSON.stringify(output.slice(-1500))}`);
    }),
    // How many web views the program has made so far.
    webViews: () => runtime.pages().length,
    async stop() {
      if (child.exitCode === null) {
        try { process.kill(-child.pid, 'SIGTERM'); } catch {}
        await within(exited, 5000);
      }
      await runtime.stop();
    },
  };
}

// The release host of the program started last, whose log a stuck page's
// failure quotes (a download that stalls shows on the page only as a state).
let releaseOfRun = null;

export const stateOf = (page) => page.evaluate(() => document.getElementById('app').dataset.state);
// Waits for the page's state `name`; a timeout names what the page shows
// instead, and what the release host heard last.
export async function waitState(page, name, timeout = 60000) {
  try {
    await page.waitForFunction((n) => document.getElementById('app').dataset.state === n, name, { timeout, polling: 100 });
  } catch (e) {
    throw new Error(`the page did not reach '${name}' within ${timeout} ms; ${await whereItStands(page)}`);
  }
}

// What the page shows, what the release host heard last and where the
// program's threads are, for a run that did not come where a test waited.
async function whereItStands(page) {
  const shown = await screenOf(page).catch((f) => f.message);
  const heard = releaseOfRun ? `; the release host's last log lines: ${JSON.stringify(releaseOfRun.host.log.slice(-6))}` : '';
  return `it shows ${JSON.stringify(shown)}${heard}; ${await saveStacks('TesmarindSetup.exe')}`;
}

// The backtraces of every thread of the running program `exeName`, from
// winedbg attached to it, in a file of build/artifacts.
async function saveStacks(exeName) {
  const listed = await wine(['winedbg', '--command', 'info process'], { timeoutMs: 30000 });
  const line = listed.stdout.split('\n').find((l) => l.toLowerCase().includes(`'${exeName.toLowerCase()}'`));
  const id = line?.match(/[0-9a-f]{8}/i)?.[0];
  if (!id) return `no thread stacks: ${exeName} does not run`;
  const dump = await wine(['winedbg', '--command', 'bt all', `0x${id}`], { timeoutMs: 60000 });
  const file = join(root, 'build', 'artifacts', `stacks-${exeName}-${Date.now()}.txt`);
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, `${dump.stdout}${dump.stderr}`);
  return `the threads' stacks are in ${file}`;
}

// The page's English text of `key` ('installer.error'), filled as the page fills it.
const english = JSON.parse(await readFile(join(root, 'web', 'locales', 'en.json'), 'utf8'));
export function pageText(key, values = {}) {
  const text = key.split('.').reduce((o, k) => o?.[k], english);
  if (typeof text !== 'string') throw new Error('no text ' + key);
  return text.replace(/\{\{(\w+)\}\}/g, (_, name) => String(values[name]));
}

// What the page shows: its state and the visible texts of title, body, detail and buttons.
export const screenOf = (page) => page.evaluate(() => {
  const text = (id) => {
    const node = document.getElementById(id);
    return node.classList.contains('hidden') ? '' : node.textContent;
  };
  return {
    state: document.getElementById('app').dataset.state, title: text('inst-title-text'), body: text('inst-body'),
    detail: text('inst-detail'), primary: text('btn-primary'), secondary: text('btn-secondary'),
  };
});

// Records the engine's events as the page receives them; `eventsOf` reads them.
export const recordEvents = (page) => page.evaluate(() => {
  window.__seen = [];
  return window.__TESMARIND__.listen('installer:event', (p) => window.__seen.push({ event: p.event, data: p.data }));
});
export const eventsOf = (page) => page.evaluate(() => window.__seen);
// Waits until the recorded events show bytes of the installer arrived.
export async function waitDownloadProgress(page, timeout = 60000) {
  await page.waitForFunction(() => window.__seen.some((e) => e.event === 'progress' && e.data.transferred > 0),
    null, { timeout, polling: 100 }).catch(async (error) => {
    throw new Error(`no download progress within ${timeout} ms (${error.message}); ${await whereItStands(page)}`);
  });
}

// The program's native window (titled like the launcher) is visible on the X display.
export async function nativeWindowShown() {
  return (await host('xdotool', ['search', '--onlyvisible', '--name', '^Tesmarind Launcher$'])).code === 0;
}

// Keys for the native window; under Xvfb they reach it only with the pointer
// over it (here over its picture, away from the buttons).
export async function pressOnNativeWindow(keys) {
  const r = await host('xdotool', ['search', '--onlyvisible', '--name', '^Tesmarind Launcher$',
    'mousemove', '--window', '%1', '400', '60', 'sleep', '0.3', 'key', '--delay', '150', ...keys.split(' ')]);
  if (r.code !== 0) throw new Error('xdotool failed: ' + r.stderr);
}

// Keys for the program's own window on the X display (the pointer over it, as
// Xvfb without a window manager needs).
export async function keysOnProgramWindow(keys) {
  const once = () => new Promise((resolve) => execFile('xdotool', ['search', '--onlyvisible', '--name',
    '^Tesmarind Launcher$', 'mousemove', '--window', '%1', '400', '30', 'sleep', '0.3', 'key', keys],
  { timeout: 20000 }, (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 1) : 0, stderr })));
  // xdotool under Xvfb without a window manager now and then fails to read the focus.
  let r;
  for (let attempt = 0; attempt < 3; attempt++) {
    if (attempt) {
      logRetry('keysOnProgramWindow', `exit ${r.code}`, `xdotool key ${keys}: ${r.stderr}`);
      await sleep(500);
    }
    r = await once();
    if (r.code === 0) return;
  }
  throw new Error(`xdotool failed: ${r.stderr}`);
}

// A picture of the display for people to look at (build/artifacts).
export async function screenshot(name) {
  await mkdir(join(root, 'build', 'artifacts'), { recursive: true });
  await host('import', ['-window', 'root', join(root, 'build', 'artifacts', `e2e-${name}.png`)]);
}

function host(command, args) {
  return new Promise((resolve) => {
    execFile(command, args, { timeout: 20000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });
}

export const buildExists = () => existsSync(exe) && existsSync(join(fixtures, 'tesmarind-launcher-setup.exe'));

// The hooks of a file of scenarios: the prefix made ready and one release host
// (`scene.release`) shared by the file's scenarios; all stopped at the end.
export function sharedScene(published = { version: '2.3.1' }) {
  const scene = {};
  before(async () => {
    if (!buildExists()) throw new Error('the Windows build (TesmarindSetup.exe and the launcher fixture) must exist');
    await preparePrefix();
    scene.release = await startRelease(published);
  });
  after(async () => {
    await scene.release?.stop();
    await inPrefix('wineserver', ['-k']);
  });
  return scene;
}

// The program's first page, once it shows `state`.
// Whether the launcher fixture's installer runs in the prefix.
export const installerRuns = async () => (await winePids('TesmarindLauncherSetup')).length > 0;

// A fresh prefix, the program started with the launcher's installer held
// (installerHold), and an install asked for from the welcome screen; resolves
// once the run has come to `upTo`: a state of the page ('downloading',
// 'installing') or 'installer', the launcher's installer running. `end()`
// stops the program and removes the hold.
export async function startHeldInstall(release, upTo) {
  await resetPrefix();
  const hold = await installerHold();
  const setup = await launchSetup({ release, env: hold.env });
  const end = async () => {
    await setup.stop();
    await hold.done();
  };
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    if (upTo === 'installer') {
      await until('the launcher\'s installer to run', installerRuns, 90000, 100).catch(async (error) => {
        throw new Error(`${error.message}; ${await whereItStands(page)}`);
      });
    } else {
      await waitState(page, upTo, 60000);
    }
    return { setup, page, hold, end };
  } catch (error) {
    await end();
    throw error;
  }
}

// Resolves once the page of web view n follows the run: every navigation the
// host asked of it has committed, and the page's own script has had its
// state. The page asks for the run's events before it asks for its state
// (after its texts file has loaded, so later on a slow machine), and the
// program answers the page's calls in order: from then on no event of the
// run passes it by. Before that, an event sent finds no listener and is
// lost, as a page that is not there yet cannot hear it.
export async function pageFollowsRun(setup, n, timeout = 60000) {
  const view = setup.runtime.view(n);
  await until(`web view ${n}'s navigations to commit`,
    () => view.navigations.every((x) => x.committedMs !== null || x.error !== null), timeout, 100);
  await view.page.waitForFunction(() => {
    const state = document.getElementById('app')?.dataset.state;
    return !!state && state !== 'loading';
  }, null, { timeout, polling: 100 });
  return view.page;
}

export async function pageAt(setup, state) {
  const page = await setup.openPage();
  await waitState(page, state);
  return page;
}
