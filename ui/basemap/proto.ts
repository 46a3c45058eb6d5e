// The few protocol-buffer encodings the glyph ranges need: varints, zig-zag integers and
// length-delimited fields.

export class ProtoWriter {
  private bytesOut: number[] = [];

  private varint(value: number) {
    let v = value;
    while (v >= 0x80) {
      this.bytesOut.push((v % 0x80) | 0x80);
      v = Math.floor(v / 0x80);
    }
    this.bytesOut.push(v);
  }

  uint(field: number, value: number) {
    this.varint((field << 3) | 0);
    this.varint(value);
  }

  sint(field: number, value: number) {
    this.uint(field, value >= 0 ? value * 2 : -value * 2 - 1);
  }

  bytes(field: number, data: Uint8Array) {
    this.varint((field << 3) | 2);
    this.varint(data.length);
    for (const b of data) this.bytesOut.push(b);
  }

  string(field: number, text: string) {
    this.bytes(field, new TextEncoder().encode(text));
  }

  finish(): Uint8Array {
    return Uint8Array.from(this.bytesOut);
  }
}
