// What the page may not do with the browser's own features, and how the web
// view is shown and focused, under Wine through the runtime double: the
// settings and drop as the runtime received them, permissions denied,
// downloads cancelled, the web view invisible until its first navigation
// has completed (also on a comeback), and a Tab out of the page coming back.
import assert from 'node:assert/strict';
import { scenario } from '../support/limits.mjs';
import { sharedScene, resetPrefix, launchSetup, pageAt, waitState } from './support/program.mjs';
import { needs } from './support/double_needs.mjs';

const scene = sharedScene();
const pageUri = 'https://tesmarindsetup.invalid/index.html';


// The web view's visibility changes, as times after its creation, up to the
// moment its first navigation completed.
function shownBeforeCompleted(view) {
  const completed = view.navigations.find((n) => n.completedMs)?.completedMs;
  assert.ok(completed, `the first navigation completed: ${JSON.stringify(view.navigations)}`);
  const changes = view.visibility.filter((v) => !v.initial);
  assert.equal(changes[0]?.visible, false, `hidden at once: ${JSON.stringify(changes)}`);
  const shown = changes.find((v) => v.visible);
  assert.ok(shown, 'shown in the end');
  return shown.atMs < completed;
}

scenario('the browser\'s keys, pinch zoom, swipe navigation and drop are off, as the runtime received them', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    const view = setup.runtime.view(1);
    assert.deepEqual(
      { keys: view.settings.areBrowserAcceleratorKeysEnabled, pinch: view.settings.isPinchZoomEnabled,
        swipe: view.settings.isSwipeNavigationEnabled, drop: view.allowExternalDrop },
      { keys: false, pinch: false, swipe: false, drop: false });
    // What stays on: the page's own script interface and its messages.
    assert.equal(view.settings.isScriptEnabled, true);
    assert.equal(view.settings.isWebMessageEnabled, true);
  } finally {
    await setup.stop();
  }
});

scenario('a permission request is denied and a download cancelled without the runtime\'s own prompt or bar', 120000, async (t) => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    if (!needs(t, setup.runtime, 'permissionRequest', 'download')) return;
    await pageAt(setup, 'welcome');
    for (const kind of ['camera', 'geolocation', 'notifications', 'clipboard-read'])
      assert.match(String(await setup.runtime.permissionRequest(1, kind, pageUri)), /^(deny|2)$/i, kind);
    const download = await setup.runtime.download(1, 'https://tesmarindsetup.invalid/index.html');
    assert.equal(download.cancelled, true);
    assert.equal(download.uiShown ?? download.handled === false, false, 'no download bar');
  } finally {
    await setup.stop();
  }
});

scenario('the web view stays invisible until its first navigation has completed, at start and on a comeback', 180000, async (t) => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    if (!setup.runtime.view(1).navigations.some((n) => 'completedMs' in n))
      return t.skip('the runtime double does not record when a navigation completed yet');
    assert.equal(shownBeforeCompleted(setup.runtime.view(1)), false, 'not shown before the page was there');
    await setup.runtime.crashBrowser();
    await waitState(await setup.openPage(2, 60000), 'welcome');
    assert.equal(shownBeforeCompleted(setup.runtime.view(2)), false, 'nor on the comeback');
  } finally {
    await setup.stop();
  }
});

scenario('a Tab out of the page\'s last control comes back into the page', 120000, async (t) => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    if (!needs(t, setup.runtime, 'moveFocusRequested')) return;
    await pageAt(setup, 'welcome');
    const handled = await setup.runtime.moveFocusRequested(1, 'next');
    assert.equal(handled, true, 'the host took the focus move');
    const focus = setup.runtime.view(1).focus ?? [];
    assert.match(JSON.stringify(focus.at(-1)), /next|1/i, `the focus went back in with the same reason: ${JSON.stringify(focus)}`);
  } finally {
    await setup.stop();
  }
});
