// One Chromium per test file, a fresh page per scenario, the page served from
// web/ with the fake shell injected first.
import { chromium } from 'playwright-core';
import { mkdtemp, rm, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startPageServer } from './server.mjs';
import { fakeShell } from './fake_shell.mjs';

export const root = process.env.TESMARIND_ROOT || new URL('../../../..', import.meta.url).pathname.replace(/\/$/, '');
export const webRoot = join(root, 'web');
export const artifacts = join(root, 'build', 'artifacts', 'page');

export const DEFAULT_FOLDER = 'C:\\Users\\Ana\\AppData\\Local\\Programs\\Tesmarind Launcher';
export const FRESH = { installed: null, folder: DEFAULT_FOLDER, folderProtected: false, size: 87.4 };
export const INSTALLED = {
  installed: { version: '2.4.1', folder: 'D:\\Tesmarind Launcher' },
  folder: DEFAULT_FOLDER, folderProtected: false, size: 87.4,
};

export async function startBrowser() {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const profile = await mkdtemp(join(root, 'build', 'tmp', 'page-profile-'));
  const server = await startPageServer(webRoot);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--font-render-hinting=none'],
    viewport: { width: 800, height: 360 },
    deviceScaleFactor: 1,
    locale: 'en-US',
  });
  // The page most scenarios share: reloading it is much cheaper than a new one.
  const shared = await context.newPage();
  await shared.addInitScript(fakeShell, null);
  return {
    context,
    server,
    shared,
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Opens the installer page. options: lang ('en' | 'es'), languages (the
// browser's list, overriding lang), state (the get_state answer), commands
// (the fake's table), reducedMotion, noTexts (the texts file answers 404),
// clock (install Playwright's fake clock), waitFor (a data-state to wait for).
export async function openInstaller(browser, options = {}) {
  const lang = options.lang || 'en';
  const commands = { get_state: { result: options.state ?? FRESH }, ...(options.commands || {}) };
  const config = {
    languages: options.languages || [lang === 'es' ? 'es-ES' : 'en-US'],
    ...('language' in options ? { language: options.language } : {}),
    commands,
  };
  // A fake clock cannot be taken off a page again, so it gets a page of its own.
  const own = !!options.clock;
  const page = own ? await browser.context.newPage() : browser.shared;
  await page.unrouteAll({ behavior: 'ignoreErrors' });
  await page.emulateMedia({ reducedMotion: options.reducedMotion ? 'reduce' : 'no-preference' });
  if (own) await page.addInitScript(fakeShell, null);
  if (options.noTexts) await page.route('**/locales/*.json', (route) => route.fulfill({ status: 404, body: '' }));
  if (options.texts) await page.route('**/locales/*.json', options.texts);
  if (options.clock) {
    // Stopped, so that time moves only when a test says so.
    await page.clock.install({ time: new Date('2026-03-01T10:00:00Z') });
    await page.clock.pauseAt(new Date('2026-03-01T10:00:01Z'));
  }
  const address = browser.server.url + '/index.html?fake=' + encodeURIComponent(JSON.stringify(config));
  await page.goto(address);
  await page.waitForFunction(() => window.__fake && window.__fake.calls.some((c) => c.command === 'get_state'));
  const wanted = options.waitFor ?? (commands.get_state.result?.installed ? 'installed' : 'welcome');
  if (wanted) await waitState(page, wanted);
  return page;
}

// Ends a scenario: a page of its own is closed, the shared one is kept.
export async function release(browser, page) {
  if (page !== browser.shared) await page.close();
}

export const state = (page) => page.getAttribute('#app', 'data-state');
export const waitState = (page, name) =>
  page.waitForFunction((n) => document.getElementById('app').dataset.state === n, name, { timeout: 15000 });
export const emit = (page, event, data) => page.evaluate(([e, d]) => window.__fake.emit({ event: e, data: d }), [event, data]);
export const calls = (page) => page.evaluate(() => window.__fake.calls.filter((c) => c.command).map((c) => c.command));
export const callsOf = (page, name) => page.evaluate((n) => window.__fake.calls.filter((c) => c.command === n), name);
export const settle = (page, command, outcome) => page.evaluate(([c, o]) => window.__fake.settle(c, o), [command, outcome]);
export const setCommand = (page, command, behaviour) =>
  page.evaluate(([c, b]) => { window.__fake.commands[c] = b; }, [command, behaviour]);

// What a person sees: every visible text of the screen and the buttons.
export async function screenView(page) {
  return page.evaluate(() => {
    const visible = (id) => {
      const el = document.getElementById(id);
      return !!el && !el.closest('.hidden') && getComputedStyle(el).display !== 'none';
    };
    const text = (id) => (visible(id) ? document.getElementById(id).textContent : null);
    return {
      state: document.getElementById('app').dataset.state,
      title: text('inst-title-text'),
      glyph: visible('inst-glyph'),
      loader: visible('inst-loader'),
      pct: text('inst-pct'),
      lead: text('inst-lead'),
      meter: visible('inst-meter'),
      indeterminate: document.getElementById('inst-meter').classList.contains('is-indeterminate'),
      countline: visible('inst-countline'),
      body: text('inst-body'),
      figures: visible('inst-figures'),
      bytes: text('inst-bytes'),
      rate: text('inst-rate'),
      detail: text('inst-detail'),
      row: visible('inst-row'),
      folder: text('inst-folder'),
      primary: text('btn-primary'),
      secondary: text('btn-secondary'),
      danger: document.getElementById('btn-secondary').classList.contains('is-danger'),
      closeDisabled: document.getElementById('btn-close').disabled,
    };
  });
}

// Brings a fresh page to a screen through the same steps a user and the
// engine take. Returns the page.
export async function reach(browser, screen, options = {}) {
  const installedFirst = ['installed'].includes(screen) || options.installed;
  const page = await openInstaller(browser, { state: installedFirst ? INSTALLED : FRESH, ...options });
  const start = () => page.click('#btn-primary');
  switch (screen) {
    case 'welcome':
    case 'installed':
      break;
    case 'downloading':
      await start();
      await waitState(page, 'downloading');
      break;
    case 'cancel-confirm':
      await start();
      await page.keyboard.press('Escape');
      break;
    case 'installing':
    case 'done':
      await start();
      await emit(page, screen, screen === 'done' ? { version: '2.5.0' } : null);
      break;
    case 'error':
      await start();
      await emit(page, 'error', { kind: options.kind ?? 'network', message: options.message ?? 'connection reset (os error 10054)' });
      break;
    default:
      await start();
      await emit(page, screen, null);
  }
  await waitState(page, screen);
  return page;
}

export async function saveArtifact(name, bytes) {
  await mkdir(artifacts, { recursive: true });
  await writeFile(join(artifacts, name), bytes);
}
