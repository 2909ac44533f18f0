/** A random UUID version 4: the id of every record the program creates. */
export function newId(): string {
  return crypto.randomUUID();
}

/** Milliseconds since the Unix epoch: the unit of every stored time. */
export function nowMs(): number {
  return Date.now();
}
