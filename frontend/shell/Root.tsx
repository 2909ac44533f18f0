export function Root() {
  return (
    <main className="placeholder">
      <h1>quorvalent</h1>
      <p>0.2.0</p>
    </main>
  );
}
