export function Spinner({ size = 16 }) {
  return <span className="qv-spinner" style={{ width: size, height: size }} aria-label="loading" />;
}
