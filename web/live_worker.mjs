// The live page's worker: the module and the live star field on the canvas the page hands over.
// The first message is { kind: 'start', canvas, seed }, the rest are CLive's; a module that
// cannot load is told as { kind: 'failed', text }.
import createKova from './kova-web.mjs';
import { CLive } from './live.mjs';

let live = null;
const early = [];  // what the page says while the module loads

onmessage = async ({ data }) => {
  if (data.kind !== 'start') {
    if (live) live.give(data);
    else early.push(data);
    return;
  }
  let m;
  try {
    m = await createKova();
  } catch (error) {
    postMessage({ kind: 'failed', text: `${error.message || error}` });
    return;
  }
  live = new CLive(m, data.canvas, data.seed, (message) => postMessage(message));
  for (const message of early) live.give(message);
};
