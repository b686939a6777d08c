// The page's sound output: plays the ring buffer the page fills, 128
// samples a call. The ring is shared (SharedArrayBuffer) with the page:
// control[0] the write position with bit 30 set while the page plays,
// control[1] the read position (positions run modulo 2^30), control[2] the
// underruns (calls that found fewer samples than they play while playing),
// control[3] the samples played. While the page is silent the ring is
// emptied and silence plays.
'use strict';

const PositionMask = 0x3fffffff;
const Playing = 0x40000000;

class VobixOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.ring = new Float32Array(options.processorOptions.ring);
    this.control = new Int32Array(options.processorOptions.control);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const control = this.control;
    const written = Atomics.load(control, 0);
    const write = written & PositionMask;
    let read = Atomics.load(control, 1);
    if (!(written & Playing)) {
      out.fill(0);
      Atomics.store(control, 1, write);
      return true;
    }
    const size = this.ring.length;
    const available = (write - read) & PositionMask;
    const count = Math.min(out.length, available);
    for (let i = 0; i < count; i++) {
      out[i] = this.ring[read % size];
      read = (read + 1) & PositionMask;
    }
    out.fill(0, count);
    Atomics.store(control, 1, read);
    Atomics.add(control, 3, count);
    if (count < out.length) Atomics.add(control, 2, 1);
    return true;
  }
}

registerProcessor('vobix-output', VobixOutput);
