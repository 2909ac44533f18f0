// The AI lab's records are stored as JSON values; until the lab's own record types land,
// the store and the data layer hold them as plain objects.
export interface LabRecord {
  readonly [field: string]: unknown;
}
