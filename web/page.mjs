// The page: the star field filling the window at its device-pixel size, moving at the saver's
// pace (from the query's seed, ?seed=S, if it has one), or with a size or a frame in the query
// (?width=W&height=H&seed=S&frames=N) the still frame N exactly as kova-render draws it. Its state
// is in window.kova for whoever watches the page.
import createKova from './kova-web.mjs';
import { CLive } from './live.mjs';
import { CStars } from './stars.mjs';

const PARAMETERS = ['width', 'height', 'seed', 'frames'];
const STILL_SLICE_MS = 30;  // motion per slice on the way to a still frame, so the page responds
const PROGRESS_AFTER_MS = 1000;  // a still frame further away than this says how far it has got
const PARSED = { width: 0, height: 1, haveSeed: 2, seed: 3, frames: 4 };

let canvas = document.getElementById('stars');
const messageBox = document.getElementById('message');
// state: 'loading', 'reaching' (a far still frame, with progress from 0 to 1), 'still',
// 'running' or 'message'; the counters are CStars's.
const status = {
  state: 'loading', steps: 0, draws: 0, wholePuts: 0, starts: 0, width: 0, height: 0, seed: null,
  progress: 0, message: '', spent: { frame: 0, conversion: 0, put: 0 },
};
window.kova = status;

// Instead of stars. The canvas keeps its place, so that the live page still learns its size.
function showMessage(text) {
  canvas.style.visibility = 'hidden';
  messageBox.textContent = text;
  messageBox.hidden = false;
  status.message = text;
  status.state = 'message';
}

function hideMessage() {
  messageBox.hidden = true;
  canvas.style.visibility = '';
  status.message = '';
}

function cString(m, pointer) {
  const heap = m.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) end++;
  return new TextDecoder().decode(heap.subarray(pointer, end));
}

// The query's options, checked by the module as kova-render checks its command line; null after
// showing what is wrong. The seed is null where the query has none.
function readQuery(m, params) {
  const seen = new Set();
  const args = [];
  for (const [name, value] of params) {
    if (!PARAMETERS.includes(name)) {
      showMessage(`Unknown parameter '${name}': the page takes ${PARAMETERS.join(', ')}.`);
      return null;
    }
    if (seen.has(name)) {
      showMessage(`${name} is given more than once.`);
      return null;
    }
    if (/[\u0000-\u001f]/.test(value)) {
      showMessage(`${name} must not hold control characters.`);
      return null;
    }
    seen.add(name);
    args.push(`--${name}=${value}`);
  }
  const text = new TextEncoder().encode(args.join('\n') + '\0');
  const pointer = m._malloc(text.length);
  m.HEAPU8.set(text, pointer);
  const ok = m._kova_parse(pointer);
  m._free(pointer);
  if (!ok) {
    showMessage(cString(m, m._kova_error()).replace(/^--/, '') + '.');
    return null;
  }
  const parsed = new Int32Array(m.HEAPU8.buffer, m._kova_parsed(), 5);
  return {
    width: parsed[PARSED.width],
    height: parsed[PARSED.height],
    seed: parsed[PARSED.haveSeed] ? parsed[PARSED.seed] >>> 0 : null,
    frames: parsed[PARSED.frames],
  };
}

function nextSlice() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function duration(ms) {
  const minutes = Math.round(ms / 60000);
  if (minutes >= 60) return `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
  if (minutes >= 1) return `${minutes} min`;
  return `${Math.max(1, Math.round(ms / 1000))} s`;
}

// In the message's place, while the stars move towards a far still frame.
function showProgress(frame, done, total, elapsed) {
  status.progress = done / total;
  const left = duration(elapsed * (total - done) / done);
  messageBox.textContent = `Moving the stars to frame ${frame}: ` +
      `${(100 * status.progress).toFixed(2)} % of the way, about ${left} more.`;
  messageBox.hidden = false;
  status.state = 'reaching';
}

async function showStill(m, o) {
  document.body.classList.add('still');
  canvas.style.visibility = 'hidden';  // until the frame is drawn whole
  const stars = new CStars(m, canvas, status);
  const problem = stars.start(o.width, o.height, o.seed === null ? Date.now() : o.seed);
  if (problem) {
    showMessage(problem);
    return;
  }
  // Frame N shows the stars after N - 1 motion steps; only that frame is drawn.
  const total = o.frames - 1;
  let remaining = total;
  const begun = performance.now();
  while (remaining > 0) {
    const sliceStart = performance.now();
    while (remaining > 0 && performance.now() - sliceStart < STILL_SLICE_MS) {
      const steps = Math.min(remaining, 1000);
      m._kova_advance(steps);
      remaining -= steps;
    }
    if (remaining > 0) {
      const elapsed = performance.now() - begun;
      if (elapsed >= PROGRESS_AFTER_MS) showProgress(o.frames, total - remaining, total, elapsed);
      await nextSlice();
    }
  }
  messageBox.hidden = true;
  messageBox.textContent = '';
  status.progress = 1;
  stars.draw();
  // One canvas pixel on one device pixel.
  canvas.style.width = `${o.width / devicePixelRatio}px`;
  canvas.style.height = `${o.height / devicePixelRatio}px`;
  canvas.style.visibility = '';
  status.steps = o.frames - 1;
  status.state = 'still';
}

function deviceSize(entry) {
  const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
  if (box) return { width: box.inlineSize, height: box.blockSize };
  return {
    width: Math.round(entry.contentRect.width * devicePixelRatio),
    height: Math.round(entry.contentRect.height * devicePixelRatio),
  };
}

// Whether this browser runs workers that are modules: it reads the option's type only then.
function moduleWorkers() {
  let known = false;
  const probe = { get type() { known = true; return 'module'; } };
  try {
    new Worker('data:text/javascript,', probe).terminate();
  } catch (error) {
    return false;
  }
  return known;
}

// The live star field runs in a worker drawing into the canvas's OffscreenCanvas, which leaves
// the page's thread idle and costs the browser less than a canvas drawn by the page; where the
// browser cannot hand a canvas over, it runs here. seed: the one to start from at every size, or
// null for the clock's.
function showLive(m, seed) {
  document.body.classList.add('live');
  const pictures = [];  // the promises of kova.picture() waiting for their answer
  let live;

  function heard(message) {
    if (message.kind === 'status') {
      Object.assign(status, message.status);
      if (message.message) {
        if (status.state !== 'message' || status.message !== message.message) {
          showMessage(message.message);
        }
      } else if (status.state !== 'running') {
        hideMessage();
        status.state = 'running';
      }
      if (message.replace) replaceCanvas();
    } else if (message.kind === 'picture') {
      pictures.shift()(message);
    } else if (message.kind === 'failed') {
      showMessage(`KOVA cannot run in this browser (${message.text}).`);
    }
  }

  function handOver(target) {
    const offscreen = target.transferControlToOffscreen();
    return [{ kind: 'canvas', canvas: offscreen }, [offscreen]];
  }

  const observer = new ResizeObserver((entries) => {
    const size = deviceSize(entries[entries.length - 1]);
    live.give({ kind: 'size', width: size.width, height: size.height });
  });

  // A new canvas in the place of one whose context is lost.
  function replaceCanvas() {
    const fresh = canvas.cloneNode(false);
    fresh.width = fresh.height = 0;
    canvas.replaceWith(fresh);
    canvas = fresh;
    if (live.worker) live.give(...handOver(canvas));
    else live.give({ kind: 'canvas', canvas });
    observer.disconnect();
    observer.observe(canvas);
  }

  if (canvas.transferControlToOffscreen && moduleWorkers()) {
    const worker = new Worker(new URL('./live_worker.mjs', import.meta.url), { type: 'module' });
    worker.onmessage = ({ data }) => heard(data);
    worker.onerror = (event) => showMessage(`KOVA cannot run in this browser (${event.message}).`);
    live = { worker, give: (message, transfer = []) => worker.postMessage(message, transfer) };
    const [handed, transfer] = handOver(canvas);
    live.give({ kind: 'start', canvas: handed.canvas, seed }, transfer);
  } else {
    live = new CLive(m, canvas, seed, heard);
  }
  observer.observe(canvas);
  document.addEventListener('visibilitychange', () => {
    live.give({ kind: 'visible', visible: !document.hidden });
  });
  // For whoever watches the page: the canvas's pixels as RGB, with the counters of that picture.
  status.picture = () => new Promise((resolve) => {
    pictures.push(resolve);
    live.give({ kind: 'picture' });
  });
}

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
}

addEventListener('click', toggleFullScreen);
addEventListener('keydown', (event) => {
  if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
  // Escape leaves full screen (the browser sees to that) and never enters it.
  if (event.key === 'Escape' && !document.fullscreenElement) return;
  toggleFullScreen();
});

async function main() {
  let m;
  try {
    m = await createKova();
  } catch (error) {
    showMessage(`KOVA cannot run in this browser (${error.message || error}).`);
    return;
  }
  const params = new URLSearchParams(location.search);
  const o = readQuery(m, params);
  if (!o) return;
  // A seed alone chooses the live field; a size or a frame asks for a still one.
  if ([...params.keys()].every((name) => name === 'seed')) {
    showLive(m, o.seed);
  } else {
    await showStill(m, o);
  }
}

main();
