// The bridge: language choice, the texts file and its fallback, the lookup
// with placeholders, and window.api's mapping onto the shell's interface.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBrowser, openInstaller, release, webRoot, callsOf, screenView } from './support/browser.mjs';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

const texts = (lang) => JSON.parse(readFileSync(join(webRoot, 'locales', lang + '.json'), 'utf8'));

test('the texts files carry the same keys in the same order, with the same placeholders', () => {
  const en = texts('en');
  const es = texts('es');
  assert.deepEqual(Object.keys(en), ['lang', 'installer', 'update']);
  assert.deepEqual(Object.keys(es), Object.keys(en));
  assert.equal(en.lang.code, 'en');
  assert.equal(es.lang.code, 'es');
  assert.equal(Object.keys(en.installer).length, 53);
  assert.equal(Object.keys(en.update).length, 53);
  const placeholders = (s) => [...s.matchAll(/\{\{([A-Za-z0-9_]+)\}\}/g)].map((m) => m[1]).sort();
  for (const group of ['lang', 'installer', 'update']) {
    assert.deepEqual(Object.keys(es[group]), Object.keys(en[group]), group);
    for (const key of Object.keys(en[group])) {
      assert.equal(typeof en[group][key], 'string');
      assert.notEqual(en[group][key].trim(), '', `${group}.${key} is empty`);
      assert.deepEqual(placeholders(es[group][key]), placeholders(en[group][key]), `${group}.${key}`);
    }
  }
});

test('the language follows the first supported entry of the browser list', async () => {
  const cases = [
    { languages: ['fr-FR', 'es-MX'], want: 'es' },
    { languages: ['EN-gb'], want: 'en' },
    { languages: ['pt-BR'], want: 'en' },
    { languages: ['es'], want: 'es' },
    { languages: [], language: 'es-AR', want: 'es' },
    { languages: [], language: undefined, want: 'en' },
  ];
  for (const c of cases) {
    const page = await openInstaller(browser, c);
    const lang = await page.evaluate(() => document.documentElement.lang);
    const fetched = await page.evaluate(() =>
      performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.startsWith('/locales/')));
    assert.equal(lang, c.want, JSON.stringify(c));
    assert.deepEqual(fetched, [`/locales/${c.want}.json`]);
    assert.equal((await screenView(page)).primary, c.want === 'es' ? 'Instalar' : 'Install');
    await release(browser, page);
  }
});

test('t fills named placeholders and answers the key for anything that is not a text', async () => {
  for (const [lang, percent] of [['en', '42%'], ['es', '42 %']]) {
    const page = await openInstaller(browser, { lang });
    const got = await page.evaluate(() => ({
      percent: window.t('update.percent', { n: 42 }),
      keepsUnknown: window.t('installer.openIn', {}),
      undefinedValue: window.t('installer.openIn', { n: undefined }),
      group: window.t('installer'),
      missing: window.t('installer.nothingHere'),
      tooDeep: window.t('installer.install.more'),
      stored: window.t('update.bytes'),
      partial: window.t('update.bytes', { done: '1,5' }),
      sameFunction: window.api.t === window.t,
    }));
    assert.equal(got.percent, percent);
    assert.match(got.keepsUnknown, /\{\{n\}\}/);
    assert.match(got.undefinedValue, /\{\{n\}\}/);
    assert.equal(got.group, 'installer');
    assert.equal(got.missing, 'installer.nothingHere');
    assert.equal(got.tooDeep, 'installer.install.more');
    assert.match(got.stored, /^\{\{done\}\} .+ \{\{total\}\} MB$/);
    assert.match(got.partial, /^1,5 .+ \{\{total\}\} MB$/);
    assert.equal(got.sameFunction, true);
    await release(browser, page);
  }
});

test('without a usable texts file the screens still start and show the keys', async () => {
  const failures = [
    { noTexts: true },
    { texts: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"installer": ' }) },
  ];
  for (const failure of failures) {
    const page = await openInstaller(browser, failure);
    const view = await screenView(page);
    assert.equal(view.state, 'welcome');
    assert.equal(view.title, 'installer.welcome');
    assert.equal(view.primary, 'installer.install');
    assert.equal(view.body, 'installer.welcomeSize installer.welcomeUser');
    // The figures fall back to the document's starting language.
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'es');
    await release(browser, page);
  }
});

test('window.api and t exist before the texts arrive, and the screens start only after', async () => {
  let openGate;
  const gate = new Promise((resolve) => { openGate = resolve; });
  const page = await browser.context.newPage();
  const { fakeShell } = await import('./support/fake_shell.mjs');
  await page.addInitScript(fakeShell, { languages: ['en-US'], commands: {} });
  await page.route('**/locales/*.json', async (route) => { await gate; await route.continue(); });
  await page.goto(browser.server.url + '/index.html');
  await page.waitForFunction(() => typeof window.api === 'object');
  const early = await page.evaluate(() => ({
    lookup: window.t('installer.install'),
    ops: Object.keys(window.api).sort(),
    screensStarted: !!document.querySelector('script[src="installer.js"]'),
    calls: window.__fake.calls.length,
  }));
  assert.equal(early.lookup, 'installer.install');
  assert.deepEqual(early.ops, ['cancel', 'chooseFolder', 'closeLauncher', 'getState', 'install', 'minimize',
    'onEvent', 'openLauncher', 'openLicense', 'quit', 'repair', 'retry', 't']);
  assert.equal(early.screensStarted, false);
  assert.equal(early.calls, 0);
  openGate();
  await page.waitForFunction(() => document.getElementById('btn-primary').textContent === 'Install');
  assert.equal(await page.evaluate(() => document.body.lastElementChild.getAttribute('src')), 'installer.js');
  await release(browser, page);
});

test('window.api calls the shell by command name with JSON arguments and passes rejections through', async () => {
  const page = await openInstaller(browser, { commands: { repair: { reject: 'current webview is not a WebviewWindow' } } });
  const rejected = await page.evaluate(async () => {
    await window.api.install({ folder: 'E:\\Games', desktopShortcut: false });
    for (const op of ['closeLauncher', 'retry', 'cancel', 'chooseFolder', 'openLicense', 'openLauncher', 'minimize', 'quit']) {
      await window.api[op]();
    }
    try { await window.api.repair(); return null; } catch (e) { return e.message; }
  });
  assert.equal(rejected, 'current webview is not a WebviewWindow');
  const all = await page.evaluate(() => window.__fake.calls);
  assert.deepEqual(all.slice(0, 2), [{ listen: 'installer:event' }, { command: 'get_state', args: {} }]);
  assert.deepEqual(all.slice(2), [
    { command: 'install', args: { opts: { folder: 'E:\\Games', desktopShortcut: false } } },
    { command: 'close_launcher', args: {} },
    { command: 'retry', args: {} },
    { command: 'cancel', args: {} },
    { command: 'choose_folder', args: {} },
    { command: 'open_license', args: {} },
    { command: 'open_launcher', args: {} },
    { command: 'window.minimize' },
    { command: 'window.close' },
    { command: 'repair', args: {} },
  ]);
  assert.equal((await callsOf(page, 'get_state')).length, 1);
  await release(browser, page);
});

test('the page runs under the content security policy without inline code', async () => {
  const html = readFileSync(join(webRoot, 'index.html'), 'utf8');
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/i, 'inline script');
  assert.doesNotMatch(html, /\son[a-z]+\s*=/i, 'event-handler attribute');
  assert.doesNotMatch(html, /<style|\sstyle\s*=/i, 'inline style');
  const page = await openInstaller(browser, { lang: 'es' });
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  const fontReady = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Poppins' && f.weight === '500' && f.status === 'loaded');
  });
  assert.equal(fontReady, true, 'Poppins 500 loaded from the page origin');
  await release(browser, page);
});
