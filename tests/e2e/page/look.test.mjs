// The look at the measures that matter, checked on real pixels of Chromium's
// rendering, the reduced-motion rules, and the screenshots kept as artefacts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startBrowser, openInstaller, release, reach, emit, screenView, waitState, saveArtifact, artifacts,
} from './support/browser.mjs';
import { decodePng } from './support/png.mjs';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

const MB = 1048576;
const settled = (page) => page.evaluate(() => document.fonts.ready.then(() => true));
async function shot(page, { blur = true } = {}) {
  await settled(page);
  // The pointer is left where the last click was: park it over the artwork so
  // no button is drawn in its hover colour.
  await page.mouse.move(400, 100);
  if (blur) await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const png = await page.screenshot({ omitBackground: true, caret: 'hide' });
  return { png, image: decodePng(png) };
}
const dark = (p, limit = 12) => p.a === 255 && p.r <= limit && p.g <= limit && p.b <= limit;
const box = (page, selector) => page.locator(selector).boundingBox();

test('screenshots of the main screens in both languages', async () => {
  const scenes = {
    welcome: async (page) => page,
    downloading: async (page) => {
      await emit(page, 'progress', { percent: 42, transferred: 44 * MB, total: 104.8 * MB, bytesPerSecond: 3.2 * MB });
      await page.waitForTimeout(350); // the meter's move
      return page;
    },
    installing: async (page) => page,
    done: async (page) => page,
    error: async (page) => page,
  };
  for (const lang of ['en', 'es']) {
    for (const [screen, prepare] of Object.entries(scenes)) {
      const page = await prepare(await reach(browser, screen, { lang }));
      const { png, image } = await shot(page, { blur: false });
      assert.deepEqual([image.width, image.height], [800, 360]);
      await saveArtifact(`${screen}-${lang}.png`, png);
      await release(browser, page);
    }
  }
  console.log(`# screenshots in ${artifacts}`);
});

test('the window is 800x360 with transparent 15 px corners and a black bottom strip', async () => {
  const page = await openInstaller(browser, { commands: { get_state: { pending: true } }, waitFor: 'loading' });
  assert.deepEqual(await box(page, '#app'), { x: 0, y: 0, width: 800, height: 360 });
  const { image } = await shot(page);
  for (const [x, y] of [[0, 0], [799, 0], [0, 359], [799, 359], [3, 3], [796, 3], [3, 356], [796, 356], [1, 6], [6, 1]]) {
    assert.equal(image.at(x, y).a, 0, `corner pixel ${x},${y} is transparent`);
  }
  for (const [x, y] of [[6, 6], [15, 15], [793, 353], [400, 0], [0, 180], [799, 180], [400, 359], [15, 0], [0, 15]]) {
    assert.equal(image.at(x, y).a, 255, `pixel ${x},${y} is painted`);
  }
  // With nothing on the screen, everything from the end of the fade down is black.
  for (let y = 292; y < 360; y++) {
    for (let x = 16; x < 784; x++) assert.ok(dark(image.at(x, y), 0), `pixel ${x},${y} is black`);
  }
  // The artwork shows above the fade.
  const sky = image.at(400, 60);
  assert.ok(sky.r + sky.g + sky.b > 40, 'artwork visible at the top');
  await page.evaluate(() => window.__fake.settle('get_state', { result: null }));
  await waitState(page, 'welcome');
  // Below the buttons and the option row only the black strip remains.
  const filled = await shot(page);
  for (let y = 341; y < 360; y++) {
    for (let x = 16; x < 784; x++) assert.ok(dark(filled.image.at(x, y), 0), `pixel ${x},${y} below the content is black`);
  }
  await release(browser, page);
});

// The run of painted rows through (x, y) in a column.
function columnRun(image, x, y) {
  const painted = (yy) => { const p = image.at(x, yy); return p.r + p.g + p.b > 90; };
  let top = y;
  let bottom = y;
  while (top > 0 && painted(top - 1)) top--;
  while (bottom < image.height - 1 && painted(bottom + 1)) bottom++;
  return { top, height: bottom - top + 1 };
}

test('buttons are 50 px high, 20 px above the bottom, 24 px from the right', async () => {
  const page = await reach(browser, 'installed');
  const { image } = await shot(page);
  const primary = await box(page, '#btn-primary');
  const secondary = await box(page, '#btn-secondary');
  assert.deepEqual(columnRun(image, Math.ceil(primary.x) + 12, 315), { top: 290, height: 50 });
  assert.deepEqual(columnRun(image, Math.ceil(secondary.x) + 12, 291), { top: 290, height: 2 }, 'secondary top border');
  assert.deepEqual(columnRun(image, Math.ceil(secondary.x) + 12, 339), { top: 338, height: 2 }, 'secondary bottom border');
  assert.equal(Math.round(primary.x + primary.width), 776);
  assert.equal(Math.round(primary.x - (secondary.x + secondary.width)), 10);
  // Magenta fill with the darker lower edge.
  const fill = image.at(Math.ceil(primary.x) + 12, 300);
  const edge = image.at(Math.ceil(primary.x) + 12, 338);
  assert.deepEqual([fill.r, fill.g, fill.b], [0xBF, 0x2A, 0xB5]);
  assert.deepEqual([edge.r, edge.g, edge.b], [0x8a, 0x0f, 0x82]);
  await release(browser, page);
});

test('a long folder is cut at 240 px and the option row stays on one line', async () => {
  const folder = 'C:\\Users\\Ana\\AppData\\Local\\Programs\\A folder whose name is much too long to fit in the option row at all';
  for (const lang of ['en', 'es']) {
    const page = await openInstaller(browser, { lang, commands: { choose_folder: { result: { folder, protected: false } } } });
    await page.click('#inst-folder');
    await page.waitForFunction(() => document.getElementById('inst-folder').textContent.includes('\u2026'));
    const link = await box(page, '#inst-folder');
    const license = await box(page, '#inst-license');
    const check = await box(page, '#inst-check');
    const metrics = await page.$eval('#inst-folder', (el) => ({ scroll: el.scrollWidth, client: el.clientWidth, overflow: getComputedStyle(el).textOverflow }));
    assert.ok(link.width <= 240, `folder link ${link.width} px wide`);
    assert.ok(metrics.scroll > metrics.client && metrics.overflow === 'ellipsis', 'the text is cut with an ellipsis');
    assert.equal(link.height, 16);
    assert.equal(license.y, link.y, 'licence link on the same line');
    assert.equal(Math.round(check.y + check.height / 2), Math.round(link.y + link.height / 2));
    assert.equal(Math.round(license.x - (link.x + link.width)), 18);
    // Nothing is drawn between the cut link and the licence link.
    const { image } = await shot(page);
    for (let x = Math.ceil(link.x + link.width) + 1; x < Math.floor(license.x) - 1; x++) {
      for (let y = Math.ceil(link.y); y < Math.floor(link.y + link.height); y++) {
        assert.ok(dark(image.at(x, y), 20), `pixel ${x},${y} between the links`);
      }
    }
    if (lang === 'en') assert.equal(link.width, 240);
    await release(browser, page);
  }
});

test('a long error detail stays on one line with an ellipsis and can be selected', async () => {
  const message = 'WinHttpSendRequest failed: ' + 'a certificate chain could not be built to a trusted root authority '.repeat(4) + '(os error 12175)';
  const page = await reach(browser, 'error', { message });
  const detail = await box(page, '#inst-detail');
  const metrics = await page.$eval('#inst-detail', (el) => ({
    scroll: el.scrollWidth, client: el.clientWidth, style: getComputedStyle(el).textOverflow,
    select: getComputedStyle(el).userSelect, title: el.title,
  }));
  assert.equal(detail.height, 17);
  assert.ok(metrics.scroll > metrics.client);
  assert.equal(metrics.style, 'ellipsis');
  assert.equal(metrics.title, 'Detail: ' + message);
  assert.equal(metrics.select, 'text');
  await page.click('#inst-detail', { clickCount: 3 });
  assert.equal((await page.evaluate(() => window.getSelection().toString())).trim(), 'Detail: ' + message);
  // The column ends before the buttons: the detail never runs under them.
  const secondary = await box(page, '#btn-secondary');
  assert.equal(Math.round(secondary.x - (detail.x + detail.width)), 22);
  await release(browser, page);
});

test('window controls: 26 px squares in the corner; disabled while installing, without hover', async () => {
  const page = await reach(browser, 'installing');
  const minimize = await box(page, '#btn-minimize');
  const close = await box(page, '#btn-close');
  assert.deepEqual(close, { x: 800 - 12 - 26, y: 10, width: 26, height: 26 });
  assert.deepEqual(minimize, { x: 800 - 12 - 26 - 6 - 26, y: 10, width: 26, height: 26 });
  assert.deepEqual(await box(page, '.drag-region'), { x: 0, y: 0, width: 800, height: 46 });
  await page.hover('#btn-close', { force: true });
  const style = await page.$eval('#btn-close', (el) => {
    const s = getComputedStyle(el);
    return { opacity: s.opacity, cursor: s.cursor, background: s.backgroundColor, colour: s.color };
  });
  assert.deepEqual(style, { opacity: '0.35', cursor: 'default', background: 'rgb(27, 27, 27)', colour: 'rgb(255, 255, 255)' });
  await emit(page, 'error', { kind: 'nsis', message: 'm' });
  await page.hover('#btn-close');
  const hovered = await page.$eval('#btn-close', (el) => [getComputedStyle(el).opacity, getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
  assert.deepEqual(hovered, ['1', 'rgb(255, 85, 85)', 'rgb(0, 0, 0)']);
  await release(browser, page);
});

test('motion: loader, meter and countdown, and what reduced motion changes', async () => {
  const read = (page) => page.evaluate(() => {
    const s = (id) => getComputedStyle(document.getElementById(id));
    const square = getComputedStyle(document.querySelector('#inst-loader span'));
    const fill = s('inst-meter-fill');
    return {
      loader: [square.animationName, square.opacity],
      fill: [fill.animationName, fill.transitionDuration, fill.transform, fill.width],
    };
  });
  for (const reducedMotion of [false, true]) {
    const page = await reach(browser, 'installing', { reducedMotion });
    const motion = await read(page);
    if (reducedMotion) {
      assert.deepEqual(motion.loader, ['none', '0.7']);
      const width = parseFloat(motion.fill[3]);
      assert.deepEqual(motion.fill.slice(0, 2), ['none', '0s']);
      const shift = Number(/^matrix\(1, 0, 0, 1, ([-\d.]+), 0\)$/.exec(motion.fill[2])?.[1]);
      assert.ok(Math.abs(shift - width * 1.2) < 0.01, `fill stands at 120%: ${motion.fill[2]}`);
    } else {
      assert.equal(motion.loader[0], 'loader-blink');
      assert.equal(motion.fill[0], 'meter-sweep');
    }
    await emit(page, 'done', { version: '2.5.0' });
    await waitState(page, 'done');
    const view = await screenView(page);
    assert.equal(view.lead, 'Opens in 5 seconds');
    const line = await page.$eval('#inst-countline', (el) => getComputedStyle(el).display);
    assert.equal(line === 'none', reducedMotion, 'the countdown line only with motion');
    if (reducedMotion) {
      const { png } = await shot(page, { blur: false });
      await saveArtifact('done-en-reduced-motion.png', png);
    }
    await release(browser, page);
  }
  // The determinate meter animates its move, unless motion is reduced.
  for (const [reducedMotion, duration] of [[false, '0.3s'], [true, '0s']]) {
    const page = await reach(browser, 'downloading', { reducedMotion });
    await emit(page, 'progress', { percent: 25, transferred: 1, total: 4, bytesPerSecond: 1 });
    const fill = await page.$eval('#inst-meter-fill', (el) => getComputedStyle(el).transitionDuration);
    assert.equal(fill, duration);
    await release(browser, page);
  }
});

test('only keyboard focus draws an outline: 2 px white, 2 px outside', async () => {
  const page = await openInstaller(browser);
  const outline = (selector) => page.$eval(selector, (el) => {
    const s = getComputedStyle(el);
    return [document.activeElement === el, s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset];
  });
  await page.click('#inst-shortcut');
  assert.deepEqual((await outline('#inst-shortcut')).slice(0, 2), [true, 'none']);
  await page.keyboard.press('Tab');
  assert.deepEqual(await outline('#inst-folder'), [true, 'solid', '2px', 'rgb(255, 255, 255)', '2px']);
  await release(browser, page);
});

test('type: Poppins 500 at the sizes of each line', async () => {
  const page = await reach(browser, 'downloading');
  await emit(page, 'progress', { percent: 42, transferred: 44 * MB, total: 104.8 * MB, bytesPerSecond: 3.2 * MB });
  const sizes = await page.evaluate(() => Object.fromEntries(
    ['inst-title', 'inst-pct', 'inst-bytes', 'inst-rate', 'btn-close'].map((id) => {
      const s = getComputedStyle(document.getElementById(id));
      return [id, `${s.fontFamily} ${s.fontWeight} ${s.fontSize}/${s.lineHeight}`];
    })));
  assert.deepEqual(sizes, {
    'inst-title': 'Poppins, sans-serif 500 20px/27px',
    'inst-pct': 'Poppins, sans-serif 500 20px/27px',
    'inst-bytes': 'Poppins, sans-serif 500 15px/21px',
    'inst-rate': 'Poppins, sans-serif 500 14px/20px',
    'btn-close': 'Poppins, sans-serif 500 12px/12px',
  });
  assert.equal(await page.evaluate(() => document.fonts.check('500 20px Poppins')), true);
  await release(browser, page);
});

test('the document has every element of the layout, hidden where it starts hidden', async () => {
  const page = await openInstaller(browser, { commands: { get_state: { pending: true } }, waitFor: 'loading' });
  const layout = [
    // [id or null, classes, tag, starts hidden]
    ['app', 'app', 'DIV', false], [null, 'art', 'DIV', false], [null, 'shade', 'DIV', false],
    [null, 'drag-region', 'DIV', false], ['inst-info', 'info', 'DIV', false],
    ['inst-text', 'info-text', 'DIV', false], [null, 'info-head', 'DIV', false],
    ['inst-title', 'info-title', 'H1', false], ['inst-glyph', 'glyph', 'SPAN', true],
    ['inst-loader', 'status-loader', 'SPAN', true], ['inst-title-text', '', 'SPAN', false],
    ['inst-pct', 'info-pct', 'SPAN', true], ['inst-lead', 'info-lead', 'P', true],
    ['inst-meter', 'meter', 'DIV', true], ['inst-meter-fill', 'meter-fill', 'DIV', false],
    ['inst-countline', 'countline', 'DIV', true], ['inst-countline-fill', 'countline-fill', 'DIV', false],
    ['inst-body', 'info-body', 'P', true], ['inst-figures', 'info-figures', 'DIV', true],
    ['inst-bytes', 'figures-bytes', 'SPAN', false], ['inst-rate', 'figures-rate', 'SPAN', false],
    ['inst-detail', 'info-detail', 'P', true], ['inst-row', 'inst-row', 'DIV', true],
    ['inst-check', 'inst-check', 'LABEL', false], ['inst-shortcut', '', 'INPUT', false],
    ['inst-shortcut-text', '', 'SPAN', false], ['inst-links', 'inst-links', 'DIV', false],
    ['inst-folder', 'inst-link', 'BUTTON', false], ['inst-license', 'inst-link', 'BUTTON', false],
    ['inst-actions', 'info-actions', 'DIV', true], ['btn-primary', 'btn-main', 'BUTTON', true],
    ['btn-secondary', 'btn-quiet', 'BUTTON', true], [null, 'controls', 'DIV', false],
    ['btn-minimize', 'btn-control', 'BUTTON', false], ['btn-close', 'btn-control btn-close', 'BUTTON', false],
  ];
  // The document as served, before any script touched it.
  const found = await page.evaluate(async (rows) => {
    const source = await (await fetch('index.html')).text();
    const doc = new DOMParser().parseFromString(source, 'text/html');
    return rows.map(([id, classes]) => {
      const el = id ? doc.getElementById(id) : doc.querySelector('.' + classes);
      if (!el) return null;
      const own = [...el.classList].filter((c) => c !== 'hidden').join(' ');
      return [id, own, el.tagName, el.classList.contains('hidden')];
    });
  }, layout);
  assert.deepEqual(found, layout);
  const fixed = await page.evaluate(() => ({
    title: document.title,
    checked: document.getElementById('inst-shortcut').checked,
    minimize: document.getElementById('btn-minimize').textContent,
    close: document.getElementById('btn-close').textContent,
    sheets: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')),
    scripts: [...document.scripts].map((s) => s.getAttribute('src')),
    lastInBody: document.body.lastElementChild.getAttribute('src'),
  }));
  assert.deepEqual(fixed, {
    title: 'Tesmarind Launcher', checked: true, minimize: '\u2212', close: '\u2715',
    sheets: ['update.css', 'installer.css'], scripts: ['api.js', 'installer.js'], lastInBody: 'installer.js',
  });
  await release(browser, page);
});
