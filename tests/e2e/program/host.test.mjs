// The program's web view host as the page meets it, under Wine through the
// runtime double: how the page's origin is served (its policy header, 404s),
// what the page may not do (navigate away, open windows, send messages with a
// key given twice), messages from another origin, and how the web view is set up.
import assert from 'node:assert/strict';
import { sharedScene, resetPrefix, launchSetup, pageAt, stateOf, sleep, installerTransfers } from './support/program.mjs';
import { scenario } from '../support/limits.mjs';

const scene = sharedScene();
const policy = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; " +
  "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; frame-src 'none'";

// Requests the program saw of the release host: none means nothing was started.
const releaseRequests = () => scene.release.host.log.filter((e) => e.event === 'request').length;

scenario('the page and its host: served files, refusals, and the web view\'s set-up', 180000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    assert.equal(page.url(), 'https://tesmarindsetup.invalid/index.html');

    // The document's policy header, byte for byte, and the policy in force.
    const served = await page.evaluate(async () => {
      const r = await fetch('/index.html');
      return { status: r.status, policy: r.headers.get('content-security-policy'), type: r.headers.get('content-type') };
    });
    assert.deepEqual(served, { status: 200, policy, type: 'text/html; charset=utf-8' });
    const inlineRan = await page.evaluate(() => new Promise((resolve) => {
      window.__inline = false;
      const s = document.createElement('script');
      s.textContent = 'window.__inline = true';
      document.head.appendChild(s);
      setTimeout(() => resolve(window.__inline), 200);
    }));
    assert.equal(inlineRan, false, 'an inline script does not run');

    // Paths outside the page's nine files answer 404; so does the IPC origin.
    const statuses = await page.evaluate(async () => {
      const out = {};
      for (const path of ['/nothing.html', '/index.html/', '/locales/../README.md', '/%69ndex.html', '/'])
        out[path] = (await fetch(path)).status;
      return out;
    });
    for (const [path, status] of Object.entries(statuses)) assert.equal(status, 404, path);

    // A message with a key given twice is refused and starts nothing.
    const refused = await page.evaluate(() => new Promise((resolve) => {
      window.chrome.webview.addEventListener('message', (e) => { if (e.data && e.data.id === 9001) resolve(e.data); });
      window.chrome.webview.postMessage(
        '{"id":9001,"kind":"invoke","command":"install","args":{"opts":{"folder":"C:\\\\a","folder":"C:\\\\b"}}}');
      setTimeout(() => resolve(null), 5000);
    }));
    assert.deepEqual(refused, { id: 9001, ok: false, error: 'duplicate field `folder`' });

    // The same call from another origin is ignored: no answer, nothing starts.
    const before = releaseRequests();
    const call = JSON.stringify({ id: 9002, kind: 'invoke', command: 'install', args: { opts: { folder: 'C:\\e2e\\x' } } });
    const foreignAnswered = page.evaluate(() => new Promise((resolve) => {
      window.chrome.webview.addEventListener('message', (e) => { if (e.data && e.data.id === 9002) resolve(true); });
      setTimeout(() => resolve(false), 3000);
    }));
    setup.runtime.injectWebMessage(1, 'https://evil.test/index.html', JSON.stringify(call));
    assert.equal(await foreignAnswered, false);
    assert.equal(await stateOf(page), 'welcome');
    assert.equal(releaseRequests(), before, 'nothing was fetched');
    assert.deepEqual(installerTransfers(scene.release.host), []);

    // Navigation away and new windows are refused; the page stays as it is.
    const opened = await page.evaluate(() => window.open('https://example.test/', '_blank'));
    assert.equal(opened, null);
    await page.evaluate(() => { location.href = 'https://example.test/'; });
    await sleep(1500);
    assert.equal(page.url(), 'https://tesmarindsetup.invalid/index.html');
    assert.equal(await stateOf(page), 'welcome');
    assert.equal(setup.webViews(), 1);

    // How the web view was made and set up.
    const hello = setup.runtime.log.find((m) => m.op === 'hello');
    assert.match(hello.userDataFolder, /\\AppData\\Local\\com\.dunmarrow\.tesmarindsetup$/i);
    assert.equal(hello.arguments,
      '--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required');
    const view = setup.runtime.view(1);
    assert.equal(view.settings.areDefaultContextMenusEnabled, false);
    assert.equal(view.settings.areDevToolsEnabled, false);
    assert.equal(view.settings.isStatusBarEnabled, false);
    assert.equal(view.settings.isZoomControlEnabled, false);
    assert.equal(view.background.a, 0, 'transparent background');
    assert.deepEqual(view.filters.sort(), ['http://ipc.localhost/*', 'https://tesmarindsetup.invalid/*']);
  } finally {
    await setup.stop();
  }
});
